#include "platform/native_dialog.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform {
namespace {

std::mutex pids_mutex;
std::vector<pid_t> live_pids;

void remember(pid_t pid) {
  std::lock_guard lock(pids_mutex);
  live_pids.push_back(pid);
}

void forget(pid_t pid) {
  std::lock_guard lock(pids_mutex);
  std::erase(live_pids, pid);
}

std::string patterns(const NativeDialog& d) {
  std::string out;
  for (const auto& ext : d.extensions) {
    if (!out.empty()) out += ' ';
    out += "*." + ext;
  }
  return out;
}

// The folder with a trailing separator, and the name after it.
std::string start_path(const NativeDialog& d) {
  std::string path;
  if (d.start_folder) {
    path = d.start_folder->string();
    if (path.empty() || path.back() != '/') path += '/';
  }
  if (d.save && d.default_name) path += *d.default_name;
  return path;
}

struct Spawned {
  pid_t pid = -1;
  int out = -1;
};

// Starts the program with its stdout on a pipe; ENOENT when it is not on PATH.
std::expected<Spawned, int> spawn(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::unexpected(rc);
  }
  remember(pid);
  return Spawned{pid, fds[0]};
}

NativeDialogAnswer finish(Spawned child) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.out);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  forget(child.pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::string path = out.substr(0, out.find('\n'));
    if (path.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(path));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return std::optional<std::string>();
  return std::unexpected(std::string("The file dialog failed"));
}

}  // namespace

std::vector<std::string> zenity_arguments(const NativeDialog& d) {
  std::vector<std::string> args{"zenity", "--file-selection", "--title=" + d.title};
  if (d.save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  std::string start = start_path(d);
  if (!start.empty()) args.push_back("--filename=" + start);
  if (!d.extensions.empty()) args.push_back("--file-filter=" + d.filter_name + " | " + patterns(d));
  return args;
}

std::vector<std::string> kdialog_arguments(const NativeDialog& d) {
  std::vector<std::string> args{"kdialog", "--title", d.title, d.save ? "--getsavefilename" : "--getopenfilename"};
  std::string start = start_path(d);
  args.push_back(start.empty() ? std::string(".") : start);
  if (!d.extensions.empty()) args.push_back(d.filter_name + " (" + patterns(d) + ")");
  return args;
}

NativeDialogAnswer run_native_dialog(const NativeDialog& dialog) {
  auto zenity = spawn(zenity_arguments(dialog));
  if (zenity) return finish(*zenity);
  auto kdialog = spawn(kdialog_arguments(dialog));
  if (kdialog) return finish(*kdialog);
  if (zenity.error() != ENOENT) return std::unexpected(std::string(std::strerror(zenity.error())));
  if (kdialog.error() != ENOENT) return std::unexpected(std::string(std::strerror(kdialog.error())));
  return std::unexpected(std::string(no_dialog_program));
}

void end_open_dialogs() {
  std::lock_guard lock(pids_mutex);
  for (pid_t pid : live_pids) ::kill(pid, SIGTERM);
}

std::vector<pid_t> open_dialog_pids() {
  std::lock_guard lock(pids_mutex);
  return live_pids;
}

}  // namespace platform
