// The New or Edit connection dialog over the module with a fake engine: what a save writes,
// requests and keeps; where a typed password goes and when a saved one is dropped; the test's
// session numbers, its removal on close, and a test without an engine.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "dialogs/newconn/connection_dialog.hpp"
#include "dialogs_fixture.hpp"
#include "harness/module_fixture.hpp"
#include "model/text/formats.hpp"
#include "store/connections_file.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

using namespace std::chrono_literals;
using mqtt::engine::MqttSharedModel;
using mqtt::engine::PhaseTag;
using mqtt_ui_test::ModuleFixture;
namespace cmd = mqtt::engine::cmd;

// Exercises both ways out of the connection form. A save turns the form into a profile in the
// file, puts the password into the session map and the secret store, and queues a toast and a
// reveal for the shell. A test sends a Connect under a session name built from the next ticket,
// watches the shared model for its outcome, and then sends a Remove. Some tests call
// save_connection_form directly, and others click through the dialog to cover its buttons. The
// secret store and the engine lag behind, so they are polled or given time.
MqttConnectionForm line_b(std::string url = "mqtt://127.0.0.1:1883") {
  MqttConnectionForm f = new_profile_with_defaults("bench");
  f.texts.name = " Line B ";
  f.texts.url = std::move(url);
  f.identity = FormIdentity::username;
  f.texts.user = "op";
  return f;
}

// Read in binary so that contents can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Picks the requests of one kind and keeps their order, so back() is the latest of that kind.
template <class R>
std::vector<R> requests_of(const std::vector<korv::WorkbenchRequest>& list) {
  std::vector<R> out;
  for (const auto& r : list)
    if (const auto* x = std::get_if<R>(&r)) out.push_back(*x);
  return out;
}

// Unlike a test that writes its connections first, start() begins here with no file and therefore
// with no profiles. m is null until it has run.
struct Dialog : ::testing::Test {
  ModuleFixture f;
  vantry::HeadlessUi ui{{1440, 1000}};
  MqttModule* m = nullptr;

  void start() {
    m = &f.make();
    f.update();
  }
  std::function<void()> body() {
    return [this] { f.front->connection_dialog(korv::DrawArea{0, 0, 1440, 1000}, f.gui); };
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  bool click(std::string_view label) { return mqtt_ui_test::click_dialog_label(ui, label, body()); }
  // Refers to the form inside the module, so a change made through it shows in the next frame. It
  // may be called only while the connection dialog is open, and the reference must not be kept
  // once the dialog closes.
  MqttConnectionForm& form() { return std::get<MqttConnectionForm>(*m->dialog()); }
  // Polls the store until it holds the expected value or 2000 rounds of at least 1 ms have passed.
  // Passing nullopt waits for a removal. The last value read is returned, so a failed check shows
  // what was really there. A failed read counts as no value.
  std::optional<std::string> secret(const std::string& key, std::optional<std::string> until) {
    std::optional<std::string> value;
    for (int i = 0; i < 2000; ++i) {
      auto read = f.secrets->read(key);
      value = read ? *read : std::nullopt;
      if (value == until) break;
      std::this_thread::sleep_for(1ms);
    }
    return value;
  }
};

TEST_F(Dialog, SaveWritesTheProfileKeepsThePasswordApartAndMakesIdsUnique) {
  start();
  // This id is in use although no profile here has it. The first save takes "line-b". The second
  // finds that and "line-b-2" taken and ends at "line-b-3".
  m->shell_connection_ids() = {"line-b-2"};  // listed by another front end
  struct Case {
    SaveAction action;
    const char* id;
    const char* detail;
  } cases[] = {{SaveAction::save, "line-b", "Not connected"}, {SaveAction::save_and_connect, "line-b-3", "Connecting to mqtt://127.0.0.1:1883"}};
  for (const auto& c : cases) {
    // A new form that edits nothing, so the second round adds a profile with the same name instead
    // of replacing the first.
    MqttConnectionForm form = line_b();
    form.texts.password = "s3cret";
    // Drops the requests of the round before, so the counts below belong to this save alone.
    m->pending_requests().clear();
    ASSERT_TRUE(m->save_connection_form(form, c.action));
    const auto reread = read_connections_json(f.config() / "connections.json");
    ASSERT_FALSE(reread.error);
    ASSERT_EQ(reread.profiles.back().id, c.id);
    // The form's name is " Line B ", so the save has trimmed it, and the id is free of the spaces
    // too.
    EXPECT_EQ(reread.profiles.back().name, "Line B");
    EXPECT_EQ(file_text(f.config() / "connections.json").find("s3cret"), std::string::npos) << "no password in the file";
    EXPECT_EQ(m->session_passwords().at(c.id).reveal(), "s3cret");
    // The secret is stored under a key made from the profile id, which keeps the two equally named
    // connections apart.
    EXPECT_EQ(secret(password_key(c.id), "s3cret"), "s3cret");
    const auto toasts = requests_of<korv::request::Notice>(m->pending_requests());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().title, "Line B saved");
    EXPECT_EQ(toasts.back().detail, c.detail);
    const auto reveals = requests_of<korv::request::RevealConnection>(m->pending_requests());
    ASSERT_EQ(reveals.size(), 1u);
    EXPECT_EQ(reveals[0].connection, c.id);
    const auto tabs = requests_of<korv::request::OpenTab>(m->pending_requests());
    // Only the action that also connects opens a tab.
    EXPECT_EQ(tabs.size(), c.action == SaveAction::save_and_connect ? 1u : 0u);
  }
  EXPECT_TRUE(m->auto_connect_ids().contains("line-b-3"));
  EXPECT_FALSE(m->auto_connect_ids().contains("line-b"));
  EXPECT_FALSE(f.engine.of<cmd::Connect>(1).empty()) << "Save and connect opens the session";
}

TEST_F(Dialog, AFailedWriteSaysNotSavedKeepsTheFileAndTheDialog) {
  start();
  MqttConnectionForm first = line_b();
  ASSERT_TRUE(m->save_connection_form(first, SaveAction::save));
  const auto path = f.config() / "connections.json";
  // Taken after a save that worked, so the comparison below shows that the failed save left the
  // earlier profile in place.
  const std::string before = file_text(path);
  // Blocks the temporary file that the save writes first, so the save fails before it touches the
  // real one.
  std::filesystem::create_directory(f.config() / "connections.json.tmp");
  m->dialog() = line_b();
  form().texts.name = "Line C";
  m->pending_requests().clear();
  ASSERT_TRUE(click("Save"));
  ASSERT_TRUE(m->dialog()) << "the dialog stays open";
  const auto toasts = requests_of<korv::request::Notice>(m->pending_requests());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].title, "Not saved");
  EXPECT_FALSE(toasts[0].detail.empty());
  EXPECT_EQ(file_text(path), before);
  EXPECT_TRUE(m->find_profile("line-c")) << "the in-memory list keeps the profile";
}

TEST_F(Dialog, AnEditReusesTheSavedPasswordOnlyForTheSameHostAndPort) {
  start();
  MqttConnectionForm first = line_b();
  first.texts.password = "s3cret";
  ASSERT_TRUE(m->save_connection_form(first, SaveAction::save));
  ASSERT_EQ(secret(password_key("line-b"), "s3cret"), "s3cret");

  // An edit names its profile in editing. The password text is blank, which means keeping the
  // saved one as long as the broker is the same.
  MqttConnectionForm same = line_b();
  same.editing = "line-b";
  same.texts.client_id = "renamed";
  ASSERT_TRUE(m->save_connection_form(same, SaveAction::save));
  EXPECT_EQ(m->session_passwords().at("line-b").reveal(), "s3cret") << "the same broker keeps it";

  MqttConnectionForm moved = line_b("mqtt://localhost:1883");
  moved.editing = "line-b";
  ASSERT_TRUE(m->save_connection_form(moved, SaveAction::save));
  EXPECT_FALSE(m->session_passwords().contains("line-b"));
  EXPECT_EQ(secret(password_key("line-b"), std::nullopt), std::nullopt) << "the stored secret is removed";
  EXPECT_EQ(m->profiles().size(), 1u) << "an edit replaces its profile";
}

TEST_F(Dialog, TestsTakeConsecutiveNumbersAndEachOutcomeRemovesItsSession) {
  start();
  // Any start value would do. From 5 the two tests become test:5 and test:6, and the counter ends
  // at 7.
  m->next_ticket() = 5;
  m->dialog() = line_b();
  form().identity = FormIdentity::anonymous;
  for (const char* session : {"test:5", "test:6"}) {
    ASSERT_TRUE(click("Test"));
    // Points into the form's test state, so it is used before the next frames, in which the
    // outcome replaces TestRunning.
    const auto* running = std::get_if<TestRunning>(&*form().test);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->session, session);
    frames(1);
    EXPECT_TRUE(mqtt_ui_test::painted_holding("Connecting"));
    // Plays the engine's answer. The conn must be the name of the test session, as the dialog
    // looks for its result under that name.
    f.engine.shared->publish([&](MqttSharedModel& model) {
      mqtt::engine::MqttSessionRecord r;
      r.conn = session;
      r.url = "mqtt://127.0.0.1:1883";
      r.phase.tag = PhaseTag::Failed;
      r.last_error = mqtt::engine::SessionError{"CONNACK 0x87 Not authorized", 0, {}, 0x87, true};
      model.sessions.push_back(r);
    });
    frames(2);
    ASSERT_TRUE(std::holds_alternative<TestFailed>(*form().test));
    EXPECT_TRUE(mqtt_ui_test::painted_holding("CONNACK 0x87 Not authorized"));
  }
  const auto connects = f.engine.of<cmd::Connect>(2);
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].conn, "test:5");
  // A test makes a single attempt, so its session must not go on reconnecting after a failure.
  EXPECT_FALSE(connects[0].config.reconnect);
  // The outcome alone triggers the Remove, while the dialog is still open, so finished test
  // sessions do not pile up.
  const auto removes = f.engine.of<cmd::Remove>(2);
  ASSERT_EQ(removes.size(), 2u);
  EXPECT_EQ(removes[1].conn, "test:6");
  EXPECT_EQ(m->next_ticket(), 7u);
}

TEST_F(Dialog, ClosingWhileConnectingRemovesTheTestSessionOnceAndSavesNothing) {
  start();
  m->dialog() = line_b();
  form().identity = FormIdentity::anonymous;
  ASSERT_TRUE(click("Test"));
  frames(2);
  EXPECT_FALSE(f.gui.afters.empty()) << "a waiting test asks for a frame soon";
  ui.key(GLFW_KEY_ESCAPE);
  frames(2);
  EXPECT_FALSE(m->dialog());
  const auto removes = f.engine.of<cmd::Remove>(1);
  // Leaves time for a second Remove to arrive, as a count read at once could miss it.
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(f.engine.of<cmd::Remove>().size(), 1u);
  // A new module hands out 1 as its first ticket.
  EXPECT_EQ(removes[0].conn, "test:1");
  // start() wrote no file, so one found here could only have come from the dialog.
  EXPECT_FALSE(std::filesystem::exists(f.config() / "connections.json"));
}

TEST_F(Dialog, InvalidFormDisablesTheButtonsAndTheGuardHoldsBackSaveAndConnect) {
  start();
  m->dialog() = line_b();
  // A name of blanks counts as empty, and ftp is not a scheme for a broker, so the form has two
  // errors at once.
  form().texts.name = "   ";
  form().texts.url = "ftp://x";
  frames(3);
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Give the connection a name"));
  // The click helper succeeds because the label is painted. The disabled button must do nothing,
  // which the open dialog and the empty profile list show.
  ASSERT_TRUE(click("Save"));
  ASSERT_TRUE(m->dialog());
  EXPECT_TRUE(m->profiles().empty());
  form().texts.name = "Line B";
  form().texts.url = "mqtt://127.0.0.1:1883";
  form().safety = SafetyLevel::live;
  ASSERT_TRUE(click("Save and connect"));
  ASSERT_TRUE(m->dialog()) << "a password over plain TCP to a live plant is held back";
  ASSERT_TRUE(click("Test"));
  ASSERT_TRUE(form().test);
  // The guard answers the test at once with a failure and its remedy, and no Connect goes out.
  EXPECT_EQ(*form().test, ConnectionTestState(TestFailed{"Not sent: a password over plain TCP to a live plant", "use mqtts://"}));
  EXPECT_TRUE(f.engine.of<cmd::Connect>().empty());
}

TEST_F(Dialog, TheChooserHandsANewConnectionToTheShell) {
  start();
  // Two empty arguments ask for a new connection rather than an edit.
  m->open_connection_dialog(std::nullopt, std::nullopt);
  EXPECT_EQ(form().section, ConnectionSection::general) << "a new connection opens on General";
  ASSERT_TRUE(click("Modbus"));
  EXPECT_FALSE(m->dialog());
  // Choosing another protocol closes this dialog and leaves a request that names the chosen kind,
  // as the shell has to open the other form.
  const auto handed = requests_of<korv::request::NewConnectionOf>(m->pending_requests());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].kind, korv::kind_modbus);
}

TEST(DialogWithoutEngine, TestFailsAtOnceWithTheEngineError) {
  ModuleFixture f;
  auto env = f.env();
  // Makes every start of the engine fail, so no session can ever report an outcome for the test.
  env.start_engine = [](auto, auto, auto) -> std::expected<mqtt::engine::MqttEngineHandle, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  f.make(env);
  MqttModule& m = *f.module;
  f.update();
  MqttConnectionForm form = line_b();
  form.identity = FormIdentity::anonymous;
  m.dialog() = form;
  vantry::HeadlessUi ui{{1440, 1000}};
  auto body = [&] { f.front->connection_dialog(korv::DrawArea{0, 0, 1440, 1000}, f.gui); };
  ASSERT_TRUE(mqtt_ui_test::click_dialog_label(ui, "Test", body));
  const auto& shown = std::get<MqttConnectionForm>(*m.dialog());
  ASSERT_TRUE(shown.test);
  const auto* failed = std::get_if<TestFailed>(&*shown.test);
  ASSERT_NE(failed, nullptr) << "no engine: the test does not wait for ever";
  EXPECT_EQ(failed->message, "Not connected");
  // Only the prefix is compared, because the text of the error code depends on the platform.
  EXPECT_TRUE(failed->detail.starts_with("the MQTT engine did not start: ")) << failed->detail;
}

}  // namespace
}  // namespace mqtt::ui
