/* A libmodbus Modbus TCP server for the engine's benchmark and tests.
 *
 * lm_server PORT [REGISTERS]
 *   serves REGISTERS holding registers (default 125, value = address) from address 0 on
 *   127.0.0.1:PORT (0 picks a free port) for any unit, to any number of clients at once.
 * Prints "ready <port>" once it listens. Runs until it is killed.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  int port = argc > 1 ? atoi(argv[1]) : 0;
  int count = argc > 2 ? atoi(argv[2]) : 125;
  if (count < 1 || count > 65535) count = 125;
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_mapping_t* map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, (unsigned)count, 0, 0);
  if (!ctx || !map) {
    fprintf(stderr, "lm_server: %s\n", modbus_strerror(errno));
    return 1;
  }
  for (int i = 0; i < count; ++i) map->tab_registers[i] = (uint16_t)i;
  int listener = modbus_tcp_listen(ctx, 16);
  if (listener < 0) {
    fprintf(stderr, "lm_server: listen: %s\n", modbus_strerror(errno));
    return 1;
  }
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  getsockname(listener, (struct sockaddr*)&addr, &len);
  printf("ready %d\n", ntohs(addr.sin_port));
  fflush(stdout);

  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  fd_set all;
  FD_ZERO(&all);
  FD_SET(listener, &all);
  int top = listener;
  for (;;) {
    fd_set ready = all;
    if (select(top + 1, &ready, NULL, NULL, NULL) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (int fd = 0; fd <= top; ++fd) {
      if (!FD_ISSET(fd, &ready)) continue;
      if (fd == listener) {
        int client = accept(listener, NULL, NULL);
        if (client < 0) continue;
        if (client >= FD_SETSIZE) {
          close(client);
          continue;
        }
        FD_SET(client, &all);
        if (client > top) top = client;
        continue;
      }
      modbus_set_socket(ctx, fd);
      int rc = modbus_receive(ctx, query);
      if (rc > 0) {
        modbus_reply(ctx, query, rc, map);
      } else if (rc < 0) {
        close(fd);
        FD_CLR(fd, &all);
      }
    }
  }
}
