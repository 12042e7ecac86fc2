#pragma once
// A test that runs itself again inside dbus-run-session with its own gnome-keyring (unlocked
// by a password on stdin), its own HOME and configuration folder, so no real keyring is
// touched; secret-tool reads and writes the keyring from outside.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

extern char** environ;

namespace keyring_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* child_variable = "KORVEL_SECRET_SERVICE_CHILD";

inline std::string self_path() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// The outer half: a private HOME with its runtime folder, then this program again.
inline korv_test::RunResult run_child(const std::string& test, const korv_test::TempDir& dir, bool with_bus) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  korv_test::SpawnOptions options;
  options.env = {
      {"HOME", (dir / "home").string()},
      {"XDG_DATA_HOME", (dir / "home" / "data").string()},
      {"XDG_CONFIG_HOME", (dir / "home" / "config").string()},
      {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
      {"KORVEL_CONFIG_DIR", (dir / "korvel").string()},
      {child_variable, test},
      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
      {"DISPLAY", std::nullopt},
  };
  std::vector<std::string> argv;
  if (with_bus) argv = {"dbus-run-session", "--"};
  argv.push_back(self_path());
  argv.push_back("--gtest_filter=" + test);
  return korv_test::run_capture(argv, options, 120s);
}

// The outer half of a test: runs the current test again in a child (inside its own session
// bus when `with_bus`) and checks that it passed. True there; false in the child, which goes
// on with the test's body.
inline bool checked_in_child(bool with_bus) {
  if (std::getenv(child_variable) != nullptr) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  korv_test::TempDir dir("korvel-secret-service");
  auto run = run_child(test, dir, with_bus);
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  return true;
}

// gnome-keyring-daemon with the password on its standard input; stopped by its pid.
class Keyring {
 public:
  Keyring() {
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
  ~Keyring() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

inline bool service_on_bus() {
  auto r = korv_test::run_capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.freedesktop.secrets"});
  return r.status.exited && r.status.code == 0 && r.out.find("boolean true") != std::string::npos;
}

// Whether the keyring started and took the service's name on the bus.
inline ::testing::AssertionResult keyring_on_bus(const Keyring& keyring) {
  if (keyring.pid() <= 0) return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
  if (!korv_test::wait_until(service_on_bus, 20s))
    return ::testing::AssertionFailure() << "the keyring never took its name on the bus";
  return ::testing::AssertionSuccess();
}

inline korv_test::RunResult secret_tool(std::vector<std::string> args) {
  args.insert(args.begin(), "secret-tool");
  return korv_test::run_capture(args, {}, 30s);
}

}  // namespace keyring_test
