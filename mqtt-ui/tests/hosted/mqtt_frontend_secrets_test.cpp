// User-name connections connect with the password saved in the secret store, read once per
// run on "mqtt-secrets": against mosquitto with a password file, with the test's own
// gnome-keyring under dbus-run-session and with memory secrets.
#include <gtest/gtest.h>

#include "korv_test/program.hpp"
#include "korv_test/keyring_session.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "mqtt_session_page.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;

// Writes a secret through `store`: the keyring's from outside with secret-tool, or memory.
using Seed = std::function<void(const std::string& key, const std::string& value)>;

// `kept`: where the session page says the password is kept.
void connect_with_saved_passwords(MqttApp& app, const Seed& seed, std::function<korv::SecretBackend&()> secrets,
                                  const std::string& kept) {
  const auto passwords = app.dir / "passwd";
  // -c creates the password file and -b takes the password from the command line, so the tool does
  // not prompt.
  auto made = korv_test::run_capture({"mosquitto_passwd", "-c", "-b", passwords.string(), "korv-ops", "s3cret"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  // With anonymous clients refused, a CONNACK of success can only come from the right user name
  // and password.
  korv_test::Mosquitto broker(app.dir / "broker", "allow_anonymous false\npassword_file " + passwords.string() + "\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto user = broker_profile("user", "User broker", broker.port(), "korvel-sec");
  user.identity = mqtt::ui::Username{"korv-ops"};
  // Same user name and broker as the first profile, but its own client id and its own secret, so
  // the refusal further down comes from the password alone.
  auto wrong = broker_profile("wrong", "Wrong password", broker.port(), "korvel-wrong");
  wrong.identity = mqtt::ui::Username{"korv-ops"};
  app.save({user, wrong});
  // A secret's key is built from the profile's id, as in mqtt/user/password. Both are written
  // before start, because a password is read once and then kept for the run.
  seed("mqtt/user/password", "s3cret");
  seed("mqtt/wrong/password", "not it");
  app.start(std::move(secrets));

  app.h.app->queue(action::OpenConnection{"user"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("user") == korv::ConnStatus::connected; }, 20s)) << broker.log();
  EXPECT_TRUE(broker.wait_log("u'korv-ops'")) << broker.log();
  // The two numbers are the session-present flag and the reason code, so (0, 0) is a new session
  // that was accepted.
  EXPECT_TRUE(broker.wait_log("Sending CONNACK to korvel-sec (0, 0)")) << broker.log();
  ASSERT_TRUE(app.frames_until([&] { return app.mqtt->session_passwords().contains("user"); }));
  // The session page says that a password was sent, not how long it is.
  mqtt_session_test::open_session_page(app, "user");
  // The kept text differs by backend, which ties the page's wording to the store that really
  // supplied the password.
  EXPECT_TRUE(app.frames_until([&] { return mqtt_session_test::painted_with("set \u00b7 kept in " + kept + ", never in the project"); }));
  EXPECT_FALSE(mqtt_session_test::painted_with(" bytes \u00b7 kept in")) << "its length";

  // The password is kept for the run: a changed secret does not reach the next connect.
  seed("mqtt/user/password", "changed meanwhile");
  // The session has to be seen offline before it connects again; otherwise the wait for connected
  // below could pass on the old connection.
  app.mqtt->send(mqtt::engine::cmd::Disconnect{"user", false});
  ASSERT_TRUE(app.frames_until([&] { return app.status("user") == korv::ConnStatus::offline; }));
  ASSERT_TRUE(app.mqtt->connect_profile("user"));
  ASSERT_TRUE(app.frames_until([&] { return app.status("user") == korv::ConnStatus::connected; }, 20s)) << broker.log();
  // One CONNACK for each of the two connects. The broker still knows only s3cret, so the second
  // success shows that the kept password was sent and not the changed one.
  EXPECT_EQ(count_of(broker.log(), "Sending CONNACK to korvel-sec (0, 0)"), 2u) << broker.log();

  app.h.app->queue(action::OpenConnection{"wrong"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("wrong") == korv::ConnStatus::failed; }, 20s)) << broker.log();
  // The error text is copied out inside the read, so nothing points into the shared model
  // afterwards. No session or no error gives an empty string, which fails the check for CONNACK.
  const auto error = app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, "wrong");
    return s && s->last_error ? s->last_error->text : std::string();
  });
  EXPECT_NE(error.find("CONNACK"), std::string::npos) << error;
  // A second of further frames gives a retry the time to show as another status.
  app.frames_for(1s);
  EXPECT_EQ(app.status("wrong"), korv::ConnStatus::failed) << "a refused password is not retried";
  app.exit();
}

TEST(MqttFrontendSecrets, TheKeyringsPasswordConnects) {
  // A true result ends the test here, so the keyring and the app below are set up only in the run
  // where the helper returns false.
  if (korv_test::checked_in_child(true)) return;
  korv_test::Keyring keyring;
  ASSERT_TRUE(korv_test::keyring_on_bus(keyring));
  MqttApp app;
  const Seed seed = [](const std::string& key, const std::string& value) {
    // The word seed fills $0, so the value is $1 and the key $2. Passing them as arguments keeps
    // the shell from interpreting them, and printf %s adds no newline that would become part of
    // the password.
    auto stored = korv_test::run_capture({"sh", "-c",
                                          "printf %s \"$1\" | secret-tool store --label=x service com.hollowmere.korvel "
                                          "username \"$2\"",
                                          "seed", value, key});
    ASSERT_EQ(stored.status.code, 0) << stored.err;
  };
  connect_with_saved_passwords(app, seed, [] () -> korv::SecretBackend& { return korv_test::program_secrets(); },
                               "the system keychain");
  EXPECT_EQ(korv_test::program_secrets().kind(), korv::SecretBackendKind::Keychain);
  auto lookup = korv_test::secret_tool({"lookup", "service", "com.hollowmere.korvel", "username", "mqtt/user/password"});
  // The last seed wrote this value while the app was running. Finding it after exit shows that the
  // kept s3cret was not written back over it.
  EXPECT_EQ(lookup.out, "changed meanwhile") << "the front end only reads the keyring";
}

TEST(MqttFrontendSecrets, MemorySecretsConnectTheSame) {
  MqttApp app;
  // Shared by both lambdas: the seed writes to the same object whose reference the app receives,
  // so a later seed changes what a fresh read would find.
  auto memory = std::make_shared<korv::MemorySecrets>();
  const Seed seed = [memory](const std::string& key, const std::string& value) { ASSERT_TRUE(memory->write(key, value)); };
  connect_with_saved_passwords(app, seed, [memory]() -> korv::SecretBackend& { return *memory; }, "this session's memory");
}

}  // namespace
