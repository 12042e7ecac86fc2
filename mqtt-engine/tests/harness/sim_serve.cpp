// mqtt-sim-serve for tests: spawned with pipes, ended by its pid.
#include "harness/sim_serve.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korv_test/process.hpp"

// Starts the simulator as a child process and exchanges single lines with it. The constructor
// wires two pipes to the child's standard input and output, then parses the first line it prints
// as JSON for the url and ports. After that, command() writes to in_ and read_line() takes the
// answer from out_; bytes past a newline stay in pending_ for the next call. stop() ends the child
// and can run twice, since it resets each handle it has dealt with.
extern char** environ;

namespace korv_test {

SimServe::SimServe(std::vector<std::string> args, std::map<std::string, std::string> env) {
  int in[2], out[2];
  // The child gets its two ends through dup2 as 0 and 1, which drops the close-on-exec flag; the
  // other descriptors vanish at exec.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv = {(bin_dir() / "mqtt-sim-serve").string(), "--no-clients"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    // An inherited variable that env also names is left out, so the child sees one value for it.
    if (!env.contains(kv.substr(0, kv.find('=')))) envs.push_back(kv);
  }
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> cenv;
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  const int rc = posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // With this copy left open, read() would not report end of file when the child exits.
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    return;
  }
  auto line = read_line(std::chrono::seconds(20));
  if (!line) return;
  auto j = nlohmann::json::parse(*line, nullptr, false);
  if (j.is_discarded()) return;
  url_ = j.value("url", "");
  port_ = j.value("port", 0);
  plain_port_ = j.value("plain_port", 0);
}

SimServe::~SimServe() { stop(); }

std::optional<std::string> SimServe::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, and the deadline check above ends the
    // wait.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string SimServe::command(const std::string& line, std::chrono::milliseconds timeout) {
  if (in_ < 0) return {};
  const std::string l = line + "\n";
  if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return {};
  return read_line(timeout).value_or("");
}

nlohmann::json SimServe::status() {
  auto j = nlohmann::json::parse(command("status"), nullptr, false);
  return j.is_discarded() ? nlohmann::json::object() : j;
}

void SimServe::stop() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    bool done = false;
    // The closed input is the signal to exit: up to 150 waits of 20 ms, about 3 s, come before
    // SIGKILL.
    for (int i = 0; i < 150 && !done; ++i) {
      done = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!done) usleep(20000);
    }
    if (!done) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

}  // namespace korv_test
