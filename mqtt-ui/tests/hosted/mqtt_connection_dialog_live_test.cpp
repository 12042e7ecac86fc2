// The connection dialog in the headless shell against mosquitto with a password file
// and the test's own gnome-keyring: the test's CONNACK and its refusal, Save and connect with
// the password in the keyring, ids made unique, a failed write, the live-plant guard, and an
// edit that points the connection elsewhere sending no saved password.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/program.hpp"
#include "mqtt_dialogs_app.hpp"
#include "korv_test/keyring_session.hpp"
#include "korv_test/mosquitto.hpp"
#include "model/text/formats.hpp"
#include "mqtt_app.hpp"

namespace {

using namespace mqtt_app_test;
using mqtt::ui::ConnectionTestState;
using mqtt::ui::MqttConnectionForm;
using mqtt::ui::TestFailed;
using mqtt::ui::TestSucceeded;
using mqtt_ui_test::click_last;
namespace fs = std::filesystem;

MqttConnectionForm line_b(int port, std::string password) {
  MqttConnectionForm f = mqtt::ui::new_profile_with_defaults("bench");
  f.texts.name = "Line B";
  f.texts.url = fmt::format("mqtt://127.0.0.1:{}", port);
  f.texts.client_id = "korvel-line-b";
  f.identity = mqtt::ui::FormIdentity::username;
  f.texts.user = "korv-ops";
  f.texts.password = std::move(password);
  return f;
}

MqttConnectionForm* open_form(MqttApp& app) {
  return app.mqtt->dialog() ? std::get_if<MqttConnectionForm>(&*app.mqtt->dialog()) : nullptr;
}

// Clicks "Test" and waits for its outcome.
std::optional<ConnectionTestState> tested(MqttApp& app) {
  if (!click_last(app, "Test")) return std::nullopt;
  app.frames_until([&] {
    const auto* f = open_form(app);
    return f && f->test && !std::holds_alternative<mqtt::ui::TestRunning>(*f->test);
  }, 20s);
  const auto* f = open_form(app);
  return f ? f->test : std::nullopt;
}

std::string lookup(const std::string& id) {
  return korv_test::secret_tool({"lookup", "service", "com.hollowmere.korvel", "username", "mqtt/" + id + "/password"}).out;
}

std::string sha256(const fs::path& file) { return korv_test::run_capture({"sha256sum", file.string()}).out.substr(0, 64); }

TEST(MqttConnectionDialogLive, TestSaveAndEditAgainstAPasswordBroker) {
  if (korv_test::checked_in_child(true)) return;
  korv_test::Keyring keyring;
  ASSERT_TRUE(korv_test::keyring_on_bus(keyring));
  MqttApp app;
  const auto passwords = app.dir / "passwd";
  auto made = korv_test::run_capture({"mosquitto_passwd", "-c", "-b", passwords.string(), "korv-ops", "s3cret"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  korv_test::Mosquitto broker(app.dir / "broker", "allow_anonymous false\npassword_file " + passwords.string() + "\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  const std::string url = fmt::format("mqtt://127.0.0.1:{}", broker.port());
  app.start([]() -> korv::SecretBackend& { return korv_test::program_secrets(); });
  app.frame();

  // The right password: the CONNACK, its details and panel; the test client comes and goes.
  app.mqtt->dialog() = line_b(broker.port(), "s3cret");
  auto test = tested(app);
  ASSERT_TRUE(test && std::holds_alternative<TestSucceeded>(*test)) << broker.log();
  const auto& ok = std::get<TestSucceeded>(*test);
  EXPECT_TRUE(ok.summary.starts_with("CONNACK 0x00 Success in ")) << ok.summary;
  EXPECT_TRUE(ok.details.starts_with("session present 0 \u00b7 keep alive 60 s \u00b7 Receive Maximum ")) << ok.details;
  EXPECT_FALSE(ok.connack_bytes.empty());
  EXPECT_FALSE(ok.rows.empty()) << "mosquitto's CONNACK properties";
  app.frame();
  EXPECT_TRUE(mqtt_ui_test::painted_holding("from the test connection"));
  EXPECT_TRUE(app.shown(ok.rows.front().first));
  EXPECT_TRUE(broker.wait_log("as korvel-line-b")) << broker.log();
  EXPECT_TRUE(broker.wait_log("Client korvel-line-b disconnected")) << broker.log();
  const auto test_records = [&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      return std::count_if(m.sessions.begin(), m.sessions.end(), [](const auto& s) { return s.conn.starts_with("test:"); });
    });
  };
  EXPECT_TRUE(app.frames_until([&] { return test_records() == 0; })) << "no test: record stays";

  // The wrong one: refused.
  open_form(app)->texts.password = "not it";
  test = tested(app);
  ASSERT_TRUE(test);
  EXPECT_EQ(*test, ConnectionTestState(TestFailed{"CONNACK 0x87 Not authorized", url}));

  // Save and connect with the right one.
  open_form(app)->texts.password = "s3cret";
  ASSERT_TRUE(click_last(app, "Save and connect"));
  EXPECT_FALSE(app.mqtt->dialog()) << "the dialog closes";
  EXPECT_NE(korv_test::read_file(app.connections_file()).find("\"line-b\""), std::string::npos);
  ASSERT_TRUE(app.frames_until([&] { return lookup("line-b") == "s3cret"; }, 10s)) << lookup("line-b");
  ASSERT_TRUE(app.frames_until([&] { return app.status("line-b") == korv::ConnStatus::connected; }, 20s)) << broker.log();
  EXPECT_TRUE(app.frames_until([&] { return app.shown("Line B saved"); }, 5s));
  const auto python = korv_test::run_capture(
      {"/usr/bin/python3", "-c", "import json,sys; print([c['id'] for c in json.load(open(sys.argv[1]))['connections']])",
       app.connections_file().string()});
  EXPECT_EQ(python.out, "['line-b']\n") << python.err;

  // A second "Line B" takes the next id.
  app.mqtt->dialog() = line_b(broker.port(), "");
  open_form(app)->identity = mqtt::ui::FormIdentity::anonymous;
  ASSERT_TRUE(click_last(app, "Save"));
  EXPECT_TRUE(app.mqtt->find_profile("line-b-2"));

  // A folder where the temporary file goes: not saved, the file as it was, the dialog open.
  const std::string before = sha256(app.connections_file());
  fs::create_directory(app.connections_file().string() + ".tmp");
  app.mqtt->dialog() = line_b(broker.port(), "");
  open_form(app)->texts.name = "Line C";
  ASSERT_TRUE(click_last(app, "Save"));
  EXPECT_TRUE(open_form(app)) << "the dialog stays open";
  EXPECT_TRUE(app.frames_until([&] { return app.shown("Not saved"); }, 5s));
  EXPECT_EQ(sha256(app.connections_file()), before);
  fs::remove(app.connections_file().string() + ".tmp");

  // A live plant over plain TCP with a password: held back, and Test says why.
  app.mqtt->dialog() = line_b(broker.port(), "s3cret");
  open_form(app)->safety = mqtt::ui::SafetyLevel::live;
  ASSERT_TRUE(click_last(app, "Save and connect"));
  EXPECT_TRUE(open_form(app)) << "Save and connect is disabled";
  test = tested(app);
  ASSERT_TRUE(test);
  EXPECT_EQ(*test, ConnectionTestState(TestFailed{"Not sent: a password over plain TCP to a live plant", "use mqtts://"}));

  // Editing the saved Line B with the password field empty.
  app.mqtt->dialog().reset();
  app.mqtt->open_connection_dialog("line-b", std::nullopt);
  ASSERT_TRUE(open_form(app));
  EXPECT_EQ(open_form(app)->section, mqtt::ui::ConnectionSection::broker) << "an edit opens on Broker";
  test = tested(app);
  ASSERT_TRUE(test && std::holds_alternative<TestSucceeded>(*test)) << "the saved password on the same broker";
  open_form(app)->texts.url = fmt::format("mqtt://localhost:{}", broker.port());
  test = tested(app);
  ASSERT_TRUE(test);
  ASSERT_TRUE(std::holds_alternative<TestFailed>(*test));
  EXPECT_EQ(std::get<TestFailed>(*test).message, "CONNACK 0x87 Not authorized") << "no password goes to another address";
  ASSERT_TRUE(click_last(app, "Save"));
  EXPECT_FALSE(app.mqtt->dialog());
  EXPECT_TRUE(app.frames_until([&] { return lookup("line-b").empty(); }, 10s)) << lookup("line-b");
  app.exit();
}

}  // namespace
