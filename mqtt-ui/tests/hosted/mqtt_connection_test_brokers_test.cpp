// The connection test in the headless shell against brokers mosquitto cannot play or
// that need their own set-up: mosquitto's TLS listener with a CA and server certificate made
// by openssl, tests/peers/mqtt_fake_broker.py accepting TCP and never answering, and no broker
// at all on ::1.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mqtt_dialogs_app.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/ports.hpp"
#include "model/text/formats.hpp"
#include "mqtt_app.hpp"
#include "mqtt_pki.hpp"

namespace {

using namespace mqtt_app_test;
using mqtt::ui::ConnectionTestState;
using mqtt::ui::MqttConnectionForm;
using mqtt::ui::TestFailed;
using mqtt::ui::TestRunning;
using mqtt::ui::TestSucceeded;
using mqtt_ui_test::click_last;
namespace fs = std::filesystem;

// The peer that accepts one connection, reads the CONNECT and stays silent until it closes.
struct SilentBroker : ScriptedBroker {
  SilentBroker() : ScriptedBroker("[{\"recv\": 1}, {\"wait_close\": true}]") {}
};

// The url is moved into the form, so a test that compares against its url later passes a copy and
// keeps its own. Nothing here sets a user name, a password or a CA.
MqttConnectionForm anonymous(std::string url) {
  MqttConnectionForm f = mqtt::ui::new_profile_with_defaults("bench");
  f.texts.name = "Line B";
  f.texts.url = std::move(url);
  f.texts.client_id = "korvel-test-brokers";
  return f;
}

// Null when no dialog is open or the open one is of another kind. The pointer leads into the
// dialog itself, so the tests fetch it after their waiting and do not carry it across frames that
// may change or close the form.
const MqttConnectionForm* form_of(const MqttApp& app) {
  return app.mqtt->dialog() ? std::get_if<MqttConnectionForm>(&*app.mqtt->dialog()) : nullptr;
}

// False before a test has started, after it has ended and when the form is gone. A wait for
// !running can therefore end without a result, which is why f and f->test are checked right after
// it.
bool running(const MqttApp& app) {
  const auto* f = form_of(app);
  return f && f->test && std::holds_alternative<TestRunning>(*f->test);
}

// Counts in the engine's model, not in the form, so it tells whether the engine has dropped the
// session whatever the dialog shows.
std::size_t test_records(const MqttApp& app) {
  return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    return static_cast<std::size_t>(
        std::count_if(m.sessions.begin(), m.sessions.end(), [](const auto& s) { return s.conn.starts_with("test:"); }));
  });
}

TEST(MqttConnectionTestBrokers, TlsDetailsEndWithTheVersion) {
  MqttApp app;
  const fs::path certs = app.dir / "home" / "certs";
  mqtt_pki_test::make_pki(certs);
  // A fatal assertion inside a helper returns from that helper only. Without this line the broker
  // would be started on certificate files that may not exist.
  if (HasFatalFailure()) return;
  korv_test::Mosquitto broker{app.dir / "broker",
                              fmt::format("allow_anonymous true\ncafile {}\ncertfile {}\nkeyfile {}\n", (certs / "ca.crt").string(),
                                          (certs / "server.crt").string(), (certs / "server.key").string())};
  ASSERT_TRUE(broker.ready()) << broker.log();
  app.start();
  app.mqtt->dialog() = anonymous(fmt::format("mqtts://127.0.0.1:{}", broker.port()));
  // The same CA file the broker is configured with. The server certificate is signed by a CA made
  // for this test, so the client has to be told of it.
  std::get<MqttConnectionForm>(*app.mqtt->dialog()).texts.ca = (certs / "ca.crt").string();
  ASSERT_TRUE(click_last(app, "Test"));
  ASSERT_TRUE(app.frames_until([&] { return !running(app); }, 20s)) << broker.log();
  const auto* f = form_of(app);
  ASSERT_TRUE(f && f->test);
  const auto* ok = std::get_if<TestSucceeded>(&*f->test);
  // The message is read only when the state is TestFailed, because std::get on another alternative
  // would throw and hide the real failure.
  ASSERT_NE(ok, nullptr) << (std::holds_alternative<TestFailed>(*f->test) ? std::get<TestFailed>(*f->test).message : "");
  EXPECT_TRUE(ok->details.ends_with(" \u00b7 TLS 1.3")) << ok->details;
  EXPECT_TRUE(app.frames_until([&] { return test_records(app) == 0; })) << "the test session is removed";
  app.exit();
}

TEST(MqttConnectionTestBrokers, ASilentBrokerWaitsForTheEnginesConnackLimit) {
  SilentBroker silent;
  MqttApp app;
  app.start();
  const std::string url = fmt::format("mqtt://127.0.0.1:{}", silent.port);
  app.mqtt->dialog() = anonymous(url);
  ASSERT_TRUE(click_last(app, "Test"));
  ASSERT_TRUE(running(app));
  app.frames_for(3s);
  EXPECT_TRUE(running(app)) << "still connecting";
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Connecting\u2026"));
  // Together with the 3 s above this allows 18 s, enough for the engine's limit of 10000 ms to run
  // out.
  ASSERT_TRUE(app.frames_until([&] { return !running(app); }, 15s));
  const auto* f = form_of(app);
  ASSERT_TRUE(f && f->test);
  EXPECT_EQ(*f->test, ConnectionTestState(TestFailed{"no CONNACK in 10000 ms", url}));
  EXPECT_TRUE(app.frames_until([&] { return test_records(app) == 0; }));
  app.exit();
}

TEST(MqttConnectionTestBrokers, AnIpv6AddressIsEchoedInBrackets) {
  // Nothing listens on ::1 at a port just free on 127.0.0.1.
  const int port = korv_test::free_port();
  ASSERT_NE(port, 0);
  MqttApp app;
  app.start();
  const std::string url = fmt::format("mqtt://[::1]:{}", port);
  app.mqtt->dialog() = anonymous(url);
  ASSERT_TRUE(click_last(app, "Test"));
  ASSERT_TRUE(app.frames_until([&] { return !running(app); }, 15s));
  const auto* f = form_of(app);
  ASSERT_TRUE(f && f->test);
  // The brackets keep the colons of the address apart from the one before the port: port 50123
  // gives "[::1]:50123: Connection refused". Comparing the whole state also checks the url kept
  // beside the message.
  EXPECT_EQ(*f->test, ConnectionTestState(TestFailed{fmt::format("[::1]:{}: Connection refused", port), url}));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(fmt::format("[::1]:{}: Connection refused", port)));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(url));
  app.exit();
}

TEST(MqttConnectionTestBrokers, ClosingWhileConnectingRemovesTheTestSession) {
  SilentBroker silent;
  MqttApp app;
  app.start();
  app.mqtt->dialog() = anonymous(fmt::format("mqtt://127.0.0.1:{}", silent.port));
  ASSERT_TRUE(click_last(app, "Test"));
  // Seeing the record first gives the later count of 0 its meaning; otherwise a session that never
  // started would pass as one that was removed.
  ASSERT_TRUE(app.frames_until([&] { return test_records(app) == 1; }, 5s)) << "the engine holds the test session";
  ASSERT_TRUE(click_last(app, "Cancel"));
  EXPECT_FALSE(app.mqtt->dialog());
  EXPECT_TRUE(app.frames_until([&] { return test_records(app) == 0; }, 5s)) << "no test: record remains";
  // The test saved no profile before the start, so a file here could only come from the tried
  // form.
  EXPECT_FALSE(fs::exists(app.connections_file())) << "nothing is saved";
  app.exit();
}

}  // namespace
