// Deleting a saved connection whose store cannot be written, with its password in the test's
// own gnome-keyring: the connections file stays byte for byte, the profile stays listed and the
// keyring still holds the password; once the write can succeed the delete goes through and the
// password leaves the keyring.
#include <gtest/gtest.h>

#include "korv_test/keyring_session.hpp"
#include "module_frames.hpp"
#include "platform/keychain.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* password = "Zq8-peer-secret";

std::string lookup(const std::string& id) {
  return korv_test::run_capture(
             {"secret-tool", "lookup", "service", "com.hollowmere.korvel", "username", "opcua/" + id + "/password"})
      .out;
}

std::string sha256(const std::filesystem::path& file) {
  return korv_test::run_capture({"sha256sum", file.string()}).out.substr(0, 64);
}

TEST(OpcActionsDelete, AFailedWriteKeepsFileProfileAndKeyringPassword) {
  if (korv_test::checked_in_child(true)) return;
  korv_test::Keyring keyring;
  ASSERT_TRUE(korv_test::keyring_on_bus(keyring));
  ASSERT_TRUE(platform::setup_keychain().has_value());
  platform::Keychain keychain;
  ASSERT_TRUE(keychain.write("opcua/line-3-plc/password", password).has_value());
  ASSERT_EQ(lookup("line-3-plc"), password);

  korv_test::TempDir dir{"opc-actions-delete"};
  testing::ModuleFrames run;
  run.start(dir.path(), {}, keychain);
  Profile p = Profile::make_default();
  p.id = "line-3-plc";
  p.name = "Line 3 PLC";
  p.url = "opc.tcp://127.0.0.1:4840";
  p.login = UserNameLogin{"operator"};
  run.module->link().store.profiles.push_back(p);
  ASSERT_TRUE(save_connection_store(run.module->link().store).has_value());
  run.frame();
  const std::filesystem::path file = dir / "config" / "opcua" / "workspace.json";
  const std::string before = sha256(file);
  const std::filesystem::path blocker = dir / "config" / "opcua" / "workspace.json.tmp";
  std::filesystem::create_directories(blocker / "kept");

  run.run(action::DeleteConnection{"line-3-plc"});
  EXPECT_NE(run.notices().find("Could not delete Line 3 PLC / "), std::string::npos) << run.notices();
  run.frames_until([] { return false; }, 1s);  // what the secrets worker would have done, done
  EXPECT_EQ(sha256(file), before);
  ASSERT_EQ(run.module->link().store.profiles.size(), 1u);
  EXPECT_EQ(run.module->link().store.profiles[0].id, "line-3-plc");
  EXPECT_EQ(lookup("line-3-plc"), password);
  EXPECT_TRUE(std::filesystem::is_directory(blocker / "kept"));

  std::filesystem::remove_all(blocker);
  run.requests.clear();
  run.run(action::DeleteConnection{"line-3-plc"});
  EXPECT_NE(run.notices().find("Connection deleted / line-3-plc"), std::string::npos) << run.notices();
  EXPECT_TRUE(run.module->link().store.profiles.empty());
  EXPECT_TRUE(run.frames_until([] { return lookup("line-3-plc").empty(); }, 10s));
  EXPECT_EQ(korv_test::read_file(file).find("line-3-plc"), std::string::npos);
  run.stop();
}

}  // namespace
}  // namespace opc::ui
