// ua_stack_peer_server start|stop STATE_FILE
//
// start: runs tests/peers/ua-server.mjs on the first free port of 48401-48420, waits for its
// "ready P" line and writes "PID PORT" to STATE_FILE; the server keeps running.
// stop: stops the server of STATE_FILE by its pid (TERM, then KILL after 2 s).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/process.hpp"

// Leaves a node server running after this program has ended, and lets a later run stop it. The two
// runs share only the state file and the paths built from its name, one ending in .log and one in
// .pki. Ports are tried upwards until a child prints its ready line; the state file is written
// only then, so a failed start records no new server.
extern char** environ;

namespace {

// Binds to loopback without listening, then frees the port again. Another process can still take
// it before the server does, so start() moves on to the next port when its child ends early.
bool port_free(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  int one = 1;
  // Without this, connections of an earlier server still in TIME_WAIT would make the port look
  // taken.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Signal 0 delivers nothing and only checks the pid; a zombie that nobody has reaped still counts
// as alive.
bool alive(pid_t pid) { return kill(pid, 0) == 0; }

int start(const std::string& state) {
  const std::string script = std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs";
  for (int port = 48401; port <= 48420; ++port) {
    if (!port_free(port)) continue;
    const std::string log = state + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This has to follow the open of descriptor 1, so that standard error joins the log that is
    // printed on failure.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // With a process group of its own, the server does not get a Ctrl-C meant for this program's
    // group.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const std::string port_text = std::to_string(port);
    std::vector<std::string> args = {korv_test::node_program(), script, "--port", port_text, "--pki", state + ".pki"};
    std::vector<char*> argv;
    // argv borrows the buffers of args, which must stay unchanged until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      std::fprintf(stderr, "cannot start %s: %s\n", args[0].c_str(), std::strerror(rc));
      return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: try the next port
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line)) {
        if (line == "ready " + port_text) {
          std::ofstream(state) << pid << " " << port << "\n";
          std::printf("ua-server pid %d port %d\n", pid, port);
          return 0;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A child that ended was reaped by the waitpid above; one that ran into the deadline is killed
    // and reaped here.
    if (alive(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::ifstream in(log);
    std::fprintf(stderr, "ua-server on port %d did not become ready:\n%s\n", port,
                 std::string(std::istreambuf_iterator<char>(in), {}).c_str());
  }
  return 1;
}

int stop(const std::string& state) {
  std::ifstream in(state);
  pid_t pid = -1;
  int port = 0;
  // No readable state means nothing to stop, which is a success. The pid check matters because
  // kill() takes 0 and negative numbers as process groups.
  if (!(in >> pid >> port) || pid <= 0) return 0;
  if (alive(pid)) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (alive(pid) && std::chrono::steady_clock::now() < deadline) {
      waitpid(pid, nullptr, WNOHANG);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (alive(pid)) kill(pid, SIGKILL);
  }
  std::remove(state.c_str());
  // The error_code overload reports a failed removal here instead of throwing.
  std::error_code ignored;
  std::filesystem::remove_all(state + ".pki", ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ua_stack_peer_server start|stop STATE_FILE\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "start") return start(argv[2]);
  if (what == "stop") return stop(argv[2]);
  return 2;
}
