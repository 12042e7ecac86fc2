/* A libmodbus client, strict about transaction id, length, unit and CRC, for the simulator's
 * tests and benchmark.
 *
 * lm_client tcp HOST:PORT UNIT READS START COUNT [WADDR V1 V2 V3]
 * lm_client rtu LINK UNIT READS START COUNT [WADDR V1 V2 V3]
 *   reads COUNT holding registers from START, READS times (RTU at 57600 8N1), then writes
 *   V1 V2 V3 from WADDR with FC16 when given. Prints one line:
 *   "done reads=<ok> failed=<n> crc=<n> timeouts=<n> other=<n> write=<ok|failed|none> last=<error>"
 */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: lm_client tcp|rtu ADDR UNIT READS START COUNT [WADDR V1 V2 V3]\n");
    return 2;
  }
  modbus_t* ctx = NULL;
  if (strcmp(argv[1], "tcp") == 0) {
    char host[256];
    snprintf(host, sizeof host, "%s", argv[2]);
    char* colon = strrchr(host, ':');
    if (!colon) return 2;
    *colon = 0;
    ctx = modbus_new_tcp(host, atoi(colon + 1));
  } else {
    ctx = modbus_new_rtu(argv[2], 57600, 'N', 8, 1);
  }
  if (!ctx) {
    fprintf(stderr, "lm_client: %s\n", modbus_strerror(errno));
    return 1;
  }
  modbus_set_slave(ctx, atoi(argv[3]));
  modbus_set_response_timeout(ctx, 1, 0);
  if (modbus_connect(ctx) != 0) {
    printf("done reads=0 failed=0 crc=0 timeouts=0 other=0 write=none last=%s\n", modbus_strerror(errno));
    modbus_free(ctx);
    return 1;
  }
  const int reads = atoi(argv[4]), start = atoi(argv[5]), count = atoi(argv[6]);
  uint16_t regs[125];
  int ok = 0, failed = 0, crc = 0, timeouts = 0, other = 0;
  char last[128] = "none";
  for (int i = 0; i < reads; ++i) {
    if (modbus_read_registers(ctx, start, count, regs) == count) {
      ++ok;
      continue;
    }
    ++failed;
    if (errno == EMBBADCRC)
      ++crc;
    else if (errno == ETIMEDOUT)
      ++timeouts;
    else
      ++other;
    snprintf(last, sizeof last, "%s", modbus_strerror(errno));
    if (strcmp(argv[1], "rtu") == 0) modbus_flush(ctx);
  }
  const char* write = "none";
  if (argc >= 11) {
    uint16_t values[3] = {(uint16_t)atoi(argv[8]), (uint16_t)atoi(argv[9]), (uint16_t)atoi(argv[10])};
    if (modbus_write_registers(ctx, atoi(argv[7]), 3, values) == 3) {
      write = "ok";
    } else {
      write = "failed";
      snprintf(last, sizeof last, "%s", modbus_strerror(errno));
    }
  }
  printf("done reads=%d failed=%d crc=%d timeouts=%d other=%d write=%s last=%s\n", ok, failed, crc, timeouts, other,
         write, last);
  modbus_close(ctx);
  modbus_free(ctx);
  return 0;
}
