// Saved secrets: the known-state table and the jobs on the "opc-secrets" worker, over the
// in-memory store, a store that fails on demand, and a real gnome-keyring (the test runs
// itself again inside dbus-run-session with its own keyring and HOME; secret-tool reads back
// from outside what the job stored).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <set>


#include "korv/log.hpp"
#include "korv_test/keyring_session.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/connection_store.hpp"
#include "store/secret_jobs.hpp"
#include "platform/keychain.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Memory with faults on demand: reads or deletes of the keys listed fail with a text.
class FailingSecrets final : public korv::SecretBackend {
 public:
  std::set<std::string> fail_read, fail_delete;
  korv::MemorySecrets memory;

  std::string describe() const override { return "FailingSecrets"; }
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    if (fail_read.contains(std::string(key))) return std::unexpected(std::string("the store is unwell"));
    return memory.read(key);
  }
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override {
    return memory.write(key, value);
  }
  std::expected<void, std::string> delete_(std::string_view key) override {
    if (fail_delete.contains(std::string(key))) return std::unexpected(std::string("cannot delete"));
    return memory.delete_(key);
  }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
};

// Runs a job on the worker and waits until it has run.
void run_and_wait(const std::shared_ptr<SavedSecrets>& secrets, SecretJob job) {
  std::promise<void> done;
  run_secret_job(secrets, std::move(job));
  run_secret_job(secrets, [&](SavedSecrets&) { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

template <class R>
auto wait_take(R& rx) {
  decltype(rx.try_pop()) value;
  korv_test::wait_until([&] { return (value = rx.try_pop()).has_value() || rx.ended(); }, 10s);
  return value;
}

Profile user_profile(std::string id) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = "Line 3 PLC";
  p.url = "opc.tcp://127.0.0.1:4840";
  p.login = UserNameLogin{"operator"};
  return p;
}

TEST(SavedSecrets, KeysAndKnownStates) {
  EXPECT_EQ(secret_storage_key("line-3-plc", SecretKind::Password), "opcua/line-3-plc/password");
  EXPECT_EQ(secret_storage_key("line-3-plc", SecretKind::KeyPassphrase), "opcua/line-3-plc/key-passphrase");
  auto store = std::make_shared<FailingSecrets>();
  ASSERT_TRUE(store->write("opcua/p/password", "pw").has_value());
  store->fail_read.insert("opcua/q/key-passphrase");
  auto secrets = std::make_shared<SavedSecrets>();
  EXPECT_EQ(secrets->secret_state("p", SecretKind::Password), SecretState::Unknown);

  // A job handed over before the source is set runs once it is.
  auto [tx, rx] = make_channel<SavedSecretFlags>();
  // Counted on the job's thread, which asks for the repaint after it has sent its answer.
  std::atomic<int> repaints = 0;
  run_secret_job(secrets, check_saved_secrets_job("p", std::move(tx), [&] { ++repaints; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(rx.try_pop().has_value());
  ASSERT_TRUE(secrets->set_source(store));
  EXPECT_FALSE(secrets->set_source(std::make_shared<korv::MemorySecrets>()));
  auto flags = wait_take(rx);
  ASSERT_TRUE(flags.has_value());
  EXPECT_EQ(*flags, (SavedSecretFlags{true, false}));
  EXPECT_TRUE(korv_test::wait_until([&] { return repaints.load() == 1; }, 10s)) << repaints.load();
  EXPECT_EQ(secrets->secret_state("p", SecretKind::Password), SecretState::Saved);
  EXPECT_EQ(secrets->secret_state("p", SecretKind::KeyPassphrase), SecretState::NotSaved);

  // A store error counts as not saved in the answer and leaves the state unknown.
  auto [tx2, rx2] = make_channel<SavedSecretFlags>();
  run_secret_job(secrets, check_saved_secrets_job("q", std::move(tx2), nullptr));
  EXPECT_EQ(wait_take(rx2), (SavedSecretFlags{false, false}));
  EXPECT_EQ(secrets->secret_state("q", SecretKind::KeyPassphrase), SecretState::Unknown);
  EXPECT_EQ(secrets->secret_state("q", SecretKind::Password), SecretState::NotSaved);
}

TEST(SavedSecrets, ConnectJobBuildsTheEngineSettings) {
  auto store = std::make_shared<FailingSecrets>();
  ASSERT_TRUE(store->write("opcua/u/password", "pw 1").has_value());
  auto secrets = std::make_shared<SavedSecrets>(store);

  auto connect = [&](Profile p, SecretKind kind) {
    auto [tx, rx] = make_channel<ConnectOutcome>();
    run_secret_job(secrets, connect_secret_job(std::move(p), kind, std::move(tx), nullptr));
    auto out = wait_take(rx);
    EXPECT_TRUE(out.has_value());
    return out.value_or(std::unexpected(std::string("no answer")));
  };
  auto made = connect(user_profile("u"), SecretKind::Password);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(std::get<LoginUserName>(made->identity).password, "pw 1");

  auto unsaved = connect(user_profile("none"), SecretKind::Password);
  ASSERT_TRUE(unsaved.has_value());
  EXPECT_EQ(std::get<LoginUserName>(unsaved->identity).password, "");

  Profile bad_policy = user_profile("u");
  bad_policy.policy = "basic256sha256";
  EXPECT_EQ(connect(bad_policy, SecretKind::Password).error(),
            "Korvel does not know the security policy basic256sha256.");

  store->fail_read.insert("opcua/u/password");
  EXPECT_EQ(connect(user_profile("u"), SecretKind::Password).error(),
            "The saved secret could not be read: the store is unwell");
}

TEST(SavedSecrets, DeletingAProfileTriesBothSecrets) {
  auto store = std::make_shared<FailingSecrets>();
  ASSERT_TRUE(store->write("opcua/d/password", "pw").has_value());
  ASSERT_TRUE(store->write("opcua/d/key-passphrase", "kp").has_value());
  store->fail_delete.insert("opcua/d/password");
  auto secrets = std::make_shared<SavedSecrets>(store);
  korv_test::TempDir logs("opc-secrets-log");
  const bool logging = korv::install_logger(*korv::LogFilter::parse("warn"), logs / "korvel.log");
  run_and_wait(secrets, delete_profile_secrets_job("d"));
  if (logging) {
    const std::string log = korv_test::read_file(logs / "korvel.log");
    EXPECT_NE(log.find("could not remove the secrets of a deleted profile: cannot delete"), std::string::npos) << log;
    EXPECT_NE(log.find("profile"), std::string::npos) << log;
  }
  EXPECT_EQ(store->memory.read("opcua/d/key-passphrase").value(), std::nullopt);
  EXPECT_EQ(store->memory.read("opcua/d/password").value(), std::optional<std::string>("pw"));
  EXPECT_EQ(secrets->secret_state("d", SecretKind::KeyPassphrase), SecretState::NotSaved);
  EXPECT_EQ(secrets->secret_state("d", SecretKind::Password), SecretState::Unknown);

  store->fail_delete.clear();
  run_and_wait(secrets, delete_profile_secrets_job("d"));
  EXPECT_EQ(store->memory.read("opcua/d/password").value(), std::nullopt);
  EXPECT_EQ(secrets->secret_state("d", SecretKind::Password), SecretState::NotSaved);
  // A profile without secrets deletes cleanly: a missing entry counts as deleted.
  run_and_wait(secrets, delete_profile_secrets_job("never"));
  EXPECT_EQ(secrets->secret_state("never", SecretKind::Password), SecretState::NotSaved);
}

TEST(SavedSecrets, JobsLeftWhenTheFrontEndIsGoneAreDropped) {
  auto secrets = std::make_shared<SavedSecrets>(std::make_shared<korv::MemorySecrets>());
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  run_secret_job(secrets, [gate](SavedSecrets&) { gate.wait(); });
  auto [tx, rx] = make_channel<SavedSecretFlags>();
  run_secret_job(secrets, check_saved_secrets_job("p", std::move(tx), nullptr));
  // The worker's reference during the first job is the last one: its release ends the store
  // on the worker itself, and the queued check is dropped unrun.
  secrets.reset();
  release.set_value();
  EXPECT_TRUE(korv_test::wait_until([&] { return rx.ended(); }, 10s));
  EXPECT_FALSE(rx.try_pop().has_value());
}

TEST(Keyring, PasswordSavedThroughAJobIsInTheKeyringAndNeverInAFile) {
  if (korv_test::checked_in_child(true)) return;
  korv_test::KeyringDaemon daemon;
  ASSERT_GT(daemon.pid(), 0);
  ASSERT_TRUE(korv_test::wait_until(korv_test::secret_service_on_bus, 20s));
  ASSERT_TRUE(platform::setup_keychain().has_value());
  auto secrets = std::make_shared<SavedSecrets>();
  ASSERT_TRUE(secrets->set_source(std::make_shared<platform::Keychain>()));

  // The editor's save, as a job on the worker.
  const std::string password = "Zq8-peer-secret";
  std::optional<std::string> write_error;
  run_and_wait(secrets, [&](SavedSecrets& s) {
    auto written = s.save_saved_secret("line-3-plc", SecretKind::Password, password);
    if (!written) write_error = written.error();
  });
  EXPECT_EQ(secrets->secret_state("line-3-plc", SecretKind::Password), SecretState::Saved);
  ASSERT_FALSE(write_error) << *write_error;
  auto lookup = korv_test::run_capture(
      {"secret-tool", "lookup", "service", "com.hollowmere.korvel", "username", "opcua/line-3-plc/password"});
  EXPECT_EQ(lookup.out, password) << lookup.err;

  auto [tx, rx] = make_channel<ConnectOutcome>();
  run_secret_job(secrets, connect_secret_job(user_profile("line-3-plc"), SecretKind::Password, std::move(tx), nullptr));
  auto made = wait_take(rx);
  ASSERT_TRUE(made.has_value() && made->has_value());
  const auto& login = std::get<LoginUserName>((*made)->identity);
  EXPECT_EQ(login.user, "operator");
  EXPECT_EQ(login.password, password);

  // The store saved with that profile holds no trace of the password.
  const fs::path d = std::getenv("KORVEL_CONFIG_DIR");
  ConnectionStore store;
  store.path = d / "opcua" / "workspace.json";
  store.profiles.push_back(user_profile("line-3-plc"));
  ASSERT_TRUE(save_connection_store(store).has_value());
  auto grep = korv_test::run_capture({"grep", "-R", "-l", password, d.string()});
  EXPECT_EQ(grep.out, "");
  EXPECT_EQ(grep.status.code, 1);

  run_and_wait(secrets, delete_profile_secrets_job("line-3-plc"));
  EXPECT_EQ(korv_test::run_capture({"secret-tool", "lookup", "service", "com.hollowmere.korvel", "username",
                                    "opcua/line-3-plc/password"})
                .out,
            "");
  EXPECT_EQ(secrets->secret_state("line-3-plc", SecretKind::Password), SecretState::NotSaved);
}

}  // namespace
}  // namespace opc::ui
