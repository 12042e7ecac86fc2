// The keychain against a real Secret Service: the test runs itself again inside
// dbus-run-session with its own gnome-keyring (unlocked by a password on stdin) and its own
// HOME, so no real keyring is touched; secret-tool reads back from outside what the store
// wrote. Run without a session bus, the same program keeps its secrets in the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/secrets.hpp"
#include "platform/keychain.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/keyring_session.hpp"
#include "secret_test_log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using secret_test::count_of;
using secret_test::TestLog;

using korv_test::checked_in_child;
using korv_test::Keyring;
using korv_test::keyring_on_bus;
using korv_test::secret_tool;
using korv_test::service_on_bus;

TEST(SecretService, KeychainThroughGnomeKeyring) {
  if (checked_in_child(true)) return;
  Keyring keyring;
  ASSERT_TRUE(keyring_on_bus(keyring));

  TestLog::get().mark();
  korv::SecretBackend& store = *korvel::process_secret_store().get();
  const std::string key = "opcua/c1/password";
  const std::string value = "keychain välue \"1\"";
  ASSERT_TRUE(store.write(key, value).has_value());
  EXPECT_EQ(store.kind(), korv::SecretBackendKind::Keychain);
  EXPECT_EQ(store.describe(), "Secrets { backend: Keychain }");

  auto lookup = secret_tool({"lookup", "service", "com.hollowmere.korvel", "username", key});
  EXPECT_EQ(lookup.out, value) << lookup.err;
  auto search = secret_tool({"search", "service", "com.hollowmere.korvel", "username", key});
  EXPECT_NE(search.out.find("label = Korvel opcua/c1/password"), std::string::npos) << search.out << search.err;
  EXPECT_EQ(store.read(key).value(), value);

  // A value written from outside is read through the store.
  auto stored = korv_test::run_capture({"sh", "-c",
                                        "printf %s outside | secret-tool store --label=x service com.hollowmere.korvel "
                                        "username mqtt/broker/password"});
  ASSERT_EQ(stored.status.code, 0) << stored.err;
  EXPECT_EQ(store.read("mqtt/broker/password").value(), "outside");

  const std::string quiet_before = TestLog::get().since_mark();
  EXPECT_EQ(store.read("modbus/never/ssh-password").value(), std::nullopt);
  ASSERT_TRUE(store.delete_("modbus/never/ssh-password").has_value());
  EXPECT_EQ(TestLog::get().since_mark(), "");  // nothing to say about a missing key

  ASSERT_TRUE(store.delete_(key).has_value());
  EXPECT_EQ(secret_tool({"lookup", "service", "com.hollowmere.korvel", "username", key}).out, "");
  EXPECT_EQ(store.read(key).value(), std::nullopt);

  EXPECT_EQ(count_of(quiet_before, " INFO korvel::secrets: secrets are kept in the OS keychain"), 1u) << quiet_before;
  EXPECT_EQ(quiet_before.find(value), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("KORVEL_CONFIG_DIR")) / "secrets.enc.json"));
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("KORVEL_CONFIG_DIR")) / "secret.key"));
}

TEST(SecretService, ALockedCollectionIsStillAKeychain) {
  if (checked_in_child(true)) return;
  Keyring keyring;
  ASSERT_TRUE(keyring_on_bus(keyring));
  // Make the default collection exist, then lock it.
  auto stored = korv_test::run_capture(
      {"sh", "-c", "printf %s v | secret-tool store --label=x service other username u"});
  ASSERT_EQ(stored.status.code, 0) << stored.err;
  const std::string login = "/org/freedesktop/secrets/collection/login";
  auto locked = korv_test::run_capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                        "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                        "array:objpath:" + login},
                                       {}, 20s);
  ASSERT_EQ(locked.status.code, 0) << locked.err;
  auto state = korv_test::run_capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", login,
                                       "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection",
                                       "string:Locked"},
                                      {}, 20s);
  ASSERT_NE(state.out.find("boolean true"), std::string::npos) << state.out << state.err;

  TestLog::get().mark();
  // The probe opens a session and unlocks nothing, so no prompt stands in its way.
  auto store = korvel::process_secret_store().get();
  ASSERT_TRUE(korv_test::wait_until([&] { return store->kind().has_value(); }, 10s));
  EXPECT_EQ(store->kind(), korv::SecretBackendKind::Keychain);
  EXPECT_EQ(count_of(TestLog::get().since_mark(), " INFO korvel::secrets: secrets are kept in the OS keychain"), 1u);
}

TEST(SecretService, AServiceThatNeverAnswersIsNoKeychain) {
  if (checked_in_child(true)) return;
  // It takes the service's name on the bus and never reads a message.
  korv_test::Process squatter({"/usr/bin/python3", "-c",
                               "import dbus, time\n"
                               "bus = dbus.SessionBus()\n"
                               "bus.request_name('org.freedesktop.secrets')\n"
                               "time.sleep(120)\n"});
  ASSERT_TRUE(korv_test::wait_until(service_on_bus, 20s)) << "the stand-in never took its name on the bus";
  TestLog::get().mark();
  const auto start = std::chrono::steady_clock::now();
  auto store = korvel::process_secret_store().get();
  ASSERT_TRUE(store->write("opcua/c1/password", "v").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_EQ(store->kind(), korv::SecretBackendKind::EncryptedFile);
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, " WARN korvel::secrets: no usable OS keychain (the secret service did not answer within 5 s); "
                          "secrets are kept in an encrypted file instead"),
            1u)
      << log;
}

TEST(SecretService, WithoutASessionBusTheFileIsUsed) {
  if (checked_in_child(false)) return;
  ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  TestLog::get().mark();
  korv::SecretBackend& store = *korvel::process_secret_store().get();
  ASSERT_TRUE(store.write("opcua/c1/password", "file value").has_value());
  EXPECT_EQ(store.kind(), korv::SecretBackendKind::EncryptedFile);
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, " WARN korvel::secrets: no usable OS keychain (no D-Bus session bus); secrets are kept in "
                          "an encrypted file instead"),
            1u)
      << log;
  const fs::path config = std::getenv("KORVEL_CONFIG_DIR");
  EXPECT_TRUE(fs::exists(config / "secrets.enc.json"));
  EXPECT_TRUE(fs::exists(config / "secret.key"));
  // GLib was never asked to find (or start) a bus.
  EXPECT_EQ(log.find("glib::"), std::string::npos) << log;

  // The keychain used anyway (no DISPLAY here, so nothing can be started) fails each call
  // with the client's own text, and says which call and which key.
  platform::Keychain keychain;
  auto read = keychain.read("opcua/c9/password");
  ASSERT_FALSE(read.has_value());
  EXPECT_FALSE(read.error().empty());
  const std::string warned = TestLog::get().since_mark();
  EXPECT_EQ(count_of(warned, " WARN korvel::secrets: keychain read failed: " + read.error() + " key=opcua/c9/password"), 1u)
      << warned;
}

}  // namespace
