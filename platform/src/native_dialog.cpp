#include "platform/native_dialog.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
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

// The program's file as PATH finds it (a name with a "/" is taken as it is); ENOENT when no
// folder of PATH holds it as an executable.
std::expected<std::string, int> find_on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::unexpected(ENOENT);
}

// The child's side of `spawn`, between vfork and exec: it runs on the program's own memory
// with the parent suspended, so it makes only system calls. A handler the program set is
// reset first, so a signal arriving before the exec cannot run the program's code here.
[[noreturn]] __attribute__((noinline)) void exec_child(const char* file, char* const* argv, int out, int status,
                                                       pid_t parent) {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN) continue;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(sig, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
  if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
  ::execve(file, argv, environ);
  const int e = errno;
  (void)!::write(status, &e, sizeof e);
  ::_exit(127);
}

// Starts the program with its stdout on a pipe; ENOENT when it is not on PATH. The child gets
// SIGTERM when the thread that started it ends, so a dialog never outlives a program that was
// killed or crashed (the thread waits for the dialog, so it ends no earlier than that). It is
// started with vfork: a fork would copy the page tables of a program holding a plant-sized
// file and leave every page it writes next to be copied again, the window's frames with them.
std::expected<Spawned, int> spawn(const std::vector<std::string>& args) {
  auto file = find_on_path(args.at(0));
  if (!file) return std::unexpected(file.error());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno);
  // Carries the exec's errno back; closed without a byte when the exec succeeded.
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::unexpected(e);
  }
  const pid_t parent = ::getpid();
  // No signal is taken between the vfork and the child's reset of the handlers.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::vfork();
  if (pid == 0) exec_child(file->c_str(), argv.data(), out[1], status[1], parent);
  const int fork_error = pid < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(out[1]);
  ::close(status[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(status[0]);
    return std::unexpected(fork_error);
  }
  int exec_error = 0;
  ssize_t n;
  do {
    n = ::read(status[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  ::close(status[0]);
  if (n == static_cast<ssize_t>(sizeof exec_error)) {
    ::close(out[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(exec_error);
  }
  remember(pid);
  return Spawned{pid, out[0]};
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
