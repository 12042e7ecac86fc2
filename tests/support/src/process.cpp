/*
 * Starts child programs with posix_spawnp, each in its own process group, and sees to it that they
 * are ended and reaped. A Process owns one pid; running() polls it and stores the exit status, and
 * wait_for() and stop() are built on that. run_capture() puts the pieces together for a program
 * that is run to its end and whose output is wanted.
 */
#include "korv_test/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "korv_test/temp_dir.hpp"

extern char** environ;

namespace korv_test {
namespace {

// Applies changes on top of the test's own environment. A name with a value replaces or adds that
// variable, and a name with nullopt removes it: {A: "1", B: nullopt} gives A=1 and no B, whatever
// was inherited.
std::vector<std::string> build_env(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    if (changes.contains(name)) continue;
    out.push_back(std::move(entry));
  }
  for (const auto& [name, value] : changes)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

ExitStatus decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

}  // namespace

Process::Process(std::vector<std::string> argv, SpawnOptions options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.stdout_file)
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.stderr_file)
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so relative output paths above are resolved
  // before the directory changes.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
  // dup2 onto itself clears close-on-exec in the child only.
  for (int fd : options.keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so stopping it reaches what it starts too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  // Blocked and ignored signals are inherited through exec. With an empty mask and default
  // handlers, the SIGTERM from stop() works even if the test itself blocks or ignores it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  // args and envp only point into argv and env_strings, so neither may change before the spawn
  // returns.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  auto env_strings = build_env(options.env);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = posix_spawnp(&pid_, argv.at(0).c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

Process::~Process() { stop(); }

// The moved-from object gets pid -1, which makes its destructor's stop() return at once instead of
// killing the child that now belongs to this one.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far must end before its pid is overwritten, or nothing would be left to
    // stop and reap it.
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

bool Process::running() {
  // Once status_ is set the child has been reaped and its pid may be given to another process, so
  // waitpid is not called again.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = decode(status);
    return false;
  }
  return r == 0;
}

std::optional<ExitStatus> Process::wait_for(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  if (status_) return status_;
  // running() stores the status when it sees the exit, so after a timeout status_ is still empty
  // and the caller gets nullopt.
  wait_until([&] { return !running(); }, timeout);
  return status_;
}

std::optional<ExitStatus> Process::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (!status_ && running()) {
    ::kill(pid_, SIGTERM);
    if (!wait_for(grace)) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      int status = 0;
      // This wait has no time limit, as SIGKILL cannot be caught. It collects the status and
      // leaves no zombie.
      if (::waitpid(pid_, &status, 0) == pid_) status_ = decode(status);
    }
  }
  // Whatever it started in its group goes too.
  ::kill(-pid_, SIGKILL);
  return status_;
}

RunResult run_capture(std::vector<std::string> argv, SpawnOptions options, std::chrono::milliseconds timeout) {
  TempDir dir("korvel-run");
  // Output goes to files rather than pipes, so a child that writes a lot cannot block on a full
  // pipe while nobody reads.
  options.stdout_file = dir / "out";
  options.stderr_file = dir / "err";
  Process p(std::move(argv), options);
  RunResult result;
  auto st = p.wait_for(timeout);
  // After a timeout the result holds how the program ended when stopped, for instance signal 15 if
  // SIGTERM ended it.
  if (!st) st = p.stop();
  if (st) result.status = *st;
  result.out = read_file(dir / "out");
  result.err = read_file(dir / "err");
  return result;
}

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout, bool non_empty) {
  return wait_until(
      [&] {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return false;
        // A file can exist before its writer has put anything in it. With non_empty the wait goes
        // on until there is content, though not necessarily all of it.
        return !non_empty || std::filesystem::file_size(path, ec) > 0;
      },
      timeout);
}

std::filesystem::path bin_dir() { return std::filesystem::path(KORVEL_BINARY_DIR) / "bin"; }

std::string node_program() { return KORVEL_TEST_NODE; }

}  // namespace korv_test
