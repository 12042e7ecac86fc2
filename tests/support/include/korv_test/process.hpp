#pragma once
// Child processes for tests: started from an argument vector with posix_spawnp (never a
// shell) and ended by their pid.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korv_test {

struct SpawnOptions {
  // Variables to set (a value) or remove (nullopt) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::filesystem::path> stdout_file;  // default: inherited
  std::optional<std::filesystem::path> stderr_file;  // default: inherited
  std::optional<std::filesystem::path> cwd;
  bool stdin_null = true;
  // Descriptors of this process that the child keeps under the same number (for example the
  // write end of a pipe it reports through); they may be close-on-exec here.
  std::vector<int> keep_fds;
};

// How a child ended.
struct ExitStatus {
  bool exited = false;  // ended through exit(); else killed by `signal`
  int code = 0;
  int signal = 0;
};

class Process {
 public:
  Process() = default;
  // Starts argv[0] (looked up on PATH) with the arguments; throws std::runtime_error when it
  // cannot be started, which fails the test.
  Process(std::vector<std::string> argv, SpawnOptions options = {});
  ~Process();  // stop()
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to `timeout` for the child to end by itself.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL after `grace`; returns how it ended (nullopt if it was not running).
  std::optional<ExitStatus> stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Runs a program to its end and returns its status and standard output.
struct RunResult {
  ExitStatus status;
  std::string out;
  std::string err;
};
RunResult run_capture(std::vector<std::string> argv, SpawnOptions options = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Polls `predicate` every 20 ms until it holds or `timeout` passes.
template <class Pred>
bool wait_until(Pred predicate, std::chrono::milliseconds timeout);

// Waits for a file to exist (and be non-empty when `non_empty`).
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout, bool non_empty = true);

// The directory holding the built programs (<tree>/bin).
std::filesystem::path bin_dir();

// The Node.js that peers under tests/peers are started with: the tree's own Node.js 20 where
// scripts/install-deps put one there, else node on PATH (chosen when the tree was configured).
std::string node_program();

}  // namespace korv_test

#include <thread>
template <class Pred>
bool korv_test::wait_until(Pred predicate, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
