/*
 * Starts git as a child with a filtered environment, collects its standard output under one
 * deadline, then reaps it and judges the exit status. Standard error has its own pipe, drained and
 * discarded so that git can't block on a full one. The parent gives up its write ends before
 * reading, and waits for the child only after both pipes end or time runs out.
 */
#include "views/map/git_show_head.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "korv/text/unicode.hpp"

extern char** environ;

namespace mb::ui {

namespace {

// The "=" makes the prefix test match a whole name: "GIT_DIR=/x" is dropped, "GIT_DIRECTORY=/x" is
// kept.
bool dropped_variable(std::string_view entry) {
  for (std::string_view name : {"GIT_DIR=", "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_TERMINAL_PROMPT="}) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

struct Fd {
  int fd = -1;
  ~Fd() { if (fd >= 0) ::close(fd); }
  void reset() { if (fd >= 0) ::close(fd); fd = -1; }
};

}  // namespace

std::optional<std::string> git_show_head(const std::filesystem::path& folder, std::string_view file_name,
                                         std::chrono::milliseconds limit) {
  std::string folder_text = folder.string();
  // With "./" git resolves the name against the -C folder; without it the path would count from
  // the repository's root.
  std::string object = "HEAD:./" + std::string(file_name);
  std::string program = "git";
  std::string dash_c = "-C";
  std::string show = "show";
  std::array<char*, 6> argv{program.data(), dash_c.data(), folder_text.data(), show.data(), object.data(), nullptr};

  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    if (!dropped_variable(*e)) env_text.emplace_back(*e);
  }
  env_text.emplace_back("GIT_TERMINAL_PROMPT=0");
  // Pointers are taken only once env_text is complete, since a growing vector moves its strings.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::nullopt;
  Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The dup2 copies lack the close-on-exec flag, so they outlive the exec while the original pipe
  // ends close.
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept a write end, read would never report end of file and the loop would run to
  // the deadline.
  out_write.reset();
  err_write.reset();
  if (spawned != 0) return std::nullopt;

  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  std::array<char, 16384> buffer;
  while (out_read.fd >= 0 || err_read.fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast truncates, so 0.9 ms left counts as 0 and ends the loop.
    if (left.count() <= 0) { timed_out = true; break; }
    // poll skips a negative descriptor, so a closed pipe can keep its slot.
    std::array<pollfd, 2> fds{pollfd{out_read.fd, POLLIN, 0}, pollfd{err_read.fd, POLLIN, 0}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      timed_out = true;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (i == 0) out.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_read : err_read).reset();
      }
    }
  }
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  // A killed child is reaped too, so no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return korv::text::sanitize_utf8(out);
}

}  // namespace mb::ui
