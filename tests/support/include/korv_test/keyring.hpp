#pragma once
// A private gnome-keyring for tests that run inside their own dbus-run-session: the daemon is
// unlocked by a password on its standard input and stopped by its pid.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korv_test/process.hpp"

extern char** environ;

namespace korv_test {

// gnome-keyring-daemon with the secrets component, unlocked; stopped by its pid at the end.
class KeyringDaemon {
 public:
  KeyringDaemon() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args{"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    const std::string password = "keyring test password";
    (void)!::write(fds[1], password.data(), password.size());
    ::close(fds[1]);
  }
  ~KeyringDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Whether the secret service has taken its name on the session bus.
inline bool secret_service_on_bus() {
  auto r = korv_test::run_capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.freedesktop.secrets"});
  return r.status.exited && r.status.code == 0 && r.out.find("boolean true") != std::string::npos;
}

}  // namespace korv_test
