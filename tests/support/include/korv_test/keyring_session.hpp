#pragma once
// A test that runs itself again inside dbus-run-session with its own gnome-keyring (unlocked
// by a password on stdin), its own HOME and configuration folder, so no real keyring is
// touched; secret-tool reads and writes the keyring from outside.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "korv_test/keyring.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace korv_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* child_variable = "KORVEL_SECRET_SERVICE_CHILD";

inline std::string self_path() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// The outer half: a private HOME with its runtime folder, then this program again.
inline RunResult run_child(const std::string& test, const TempDir& dir, bool with_bus) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  SpawnOptions options;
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
  return run_capture(argv, options, 120s);
}

// The outer half of a test: runs the current test again in a child (inside its own session
// bus when `with_bus`) and checks that it passed. True there; false in the child, which goes
// on with the test's body.
inline bool checked_in_child(bool with_bus) {
  if (std::getenv(child_variable) != nullptr) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  TempDir dir("korvel-secret-service");
  auto run = run_child(test, dir, with_bus);
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  return true;
}

// The keyring daemon and the bus check of keyring.hpp, under the names the tests use.
using Keyring = KeyringDaemon;
inline bool service_on_bus() { return secret_service_on_bus(); }

// Whether the keyring started and took the service's name on the bus.
inline ::testing::AssertionResult keyring_on_bus(const Keyring& keyring) {
  if (keyring.pid() <= 0) return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
  if (!wait_until(service_on_bus, 20s))
    return ::testing::AssertionFailure() << "the keyring never took its name on the bus";
  return ::testing::AssertionSuccess();
}

inline RunResult secret_tool(std::vector<std::string> args) {
  args.insert(args.begin(), "secret-tool");
  return run_capture(args, {}, 30s);
}

}  // namespace korv_test
