// The connection editor's saves with the test's own gnome-keyring as the secret store, read
// from outside with secret-tool: a typed password is in the keyring after Save, a save with the
// password field left empty keeps it, and switching the saved connection to Anonymous and
// saving again takes it out.
#include <gtest/gtest.h>

#include "korv_test/keyring_session.hpp"
#include "editor_host.hpp"
#include "platform/keychain.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using testing::EditorHost;
using testing::EditorSteps;

constexpr const char* password = "Zq8-peer-secret";

std::string lookup(const std::string& id) {
  return korv_test::run_capture(
             {"secret-tool", "lookup", "service", "com.hollowmere.korvel", "username", "opcua/" + id + "/password"})
      .out;
}

TEST(EditorKeyring, APasswordSavedWithTheConnectionLeavesWithAnonymous) {
  if (korv_test::checked_in_child(true)) return;
  korv_test::Keyring keyring;
  ASSERT_TRUE(korv_test::keyring_on_bus(keyring));
  ASSERT_TRUE(platform::setup_keychain().has_value());
  platform::Keychain keychain;
  ASSERT_EQ(lookup("line-3-plc"), "");

  korv_test::TempDir dir{"opc-editor-keyring"};
  ua_peer::UaServer server{ua_peer::ServerOptions{
      {"--policies", "None,Basic256Sha256,Aes256_Sha256_RsaPss", "--user", std::string("operator:") + password},
      {},
      0,
      {},
      {}}};
  ASSERT_TRUE(server.ready()) << server.output();
  testing::ModuleFrames run;
  run.start(dir.path(), {}, keychain);
  {
    EditorHost host(run);
    std::optional<EditorSteps> editor = host.open_new("Line 3 PLC", server.url());
    ASSERT_TRUE(editor);
    editor->editor.form->login_kind = LoginKind::UserName;
    editor->editor.form->user = "operator";
    editor->editor.form->password = password;
    ASSERT_TRUE(editor->run(host.port, EditorAction::Save, host.around()))
        << status_text(editor->work.status) << editor->work.save_error.value_or("");
    EXPECT_FALSE(editor->open) << editor->work.save_error.value_or("");
    EXPECT_EQ(lookup("line-3-plc"), password);

    // Saved again with the password field left empty: the saved password stays.
    std::optional<EditorSteps> moved = host.edit("line-3-plc");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->editor.form->password, "");
    moved->editor.form->site = "Plant A";
    ASSERT_TRUE(moved->run(host.port, EditorAction::Save, host.around()))
        << status_text(moved->work.status) << moved->work.save_error.value_or("");
    EXPECT_FALSE(moved->open) << moved->work.save_error.value_or("");
    run.frames_until([] { return false; }, 300ms);  // whatever the secret worker would do, done
    EXPECT_EQ(lookup("line-3-plc"), password);
    ASSERT_EQ(run.module->link().store.profiles.size(), 1u);
    EXPECT_EQ(run.module->link().store.profiles[0].site, "Plant A");
    EXPECT_FALSE(run.module->link().store.profiles[0].password_missing);

    std::optional<EditorSteps> edit = host.edit("line-3-plc");
    ASSERT_TRUE(edit);
    ASSERT_TRUE(korv_test::wait_until([&] {
      edit->step(host.port);
      return !edit->editor.secret_states_rx;
    }, 20s));
    EXPECT_EQ(edit->editor.form->password_state, SecretState::Saved);
    edit->editor.form->login_kind = LoginKind::Anonymous;
    ASSERT_TRUE(edit->run(host.port, EditorAction::Save, host.around()))
        << status_text(edit->work.status) << edit->work.save_error.value_or("");
    EXPECT_FALSE(edit->open) << edit->work.save_error.value_or("");
    EXPECT_NE(host.all_notices().find("Connection saved / Line 3 PLC"), std::string::npos) << host.all_notices();
    // The removal runs on the secret worker after the save has closed the editor.
    EXPECT_TRUE(run.frames_until([] { return lookup("line-3-plc").empty(); }, 10s));
    ASSERT_EQ(run.module->link().store.profiles.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AnonymousLogin>(run.module->link().store.profiles[0].login));
  }
  run.stop();
}

}  // namespace
}  // namespace opc::ui
