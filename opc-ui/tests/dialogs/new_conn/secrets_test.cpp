// The editor's secret work: the save's change list per login kind with known-absent removals
// left out, applying a list against a store that fails on demand, and the read and write jobs
// as the "opc-secrets" worker runs them.
#include <gtest/gtest.h>

#include <map>

#include "dialogs/secret_jobs.hpp"

namespace opc::ui {
namespace {

// A secret store in memory whose writes or removals fail on demand.
struct FakeStore final : korv::SecretBackend {
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  // Each flag fails one kind of call and leaves the values as they were, as a locked or full store
  // would.
  bool fail_writes = false, fail_removals = false, fail_reads = false;
  // Entered before the flags are checked, so failed attempts are listed too.
  std::vector<std::string> calls;

  std::string describe() const override { return "FakeStore"; }
  // Keeps three results apart: an error, an empty optional for a key that is not there, and the
  // value.
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    calls.push_back("read " + std::string(key));
    if (fail_reads) return std::unexpected(std::string("the keyring is locked"));
    const auto it = values.find(key);
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override {
    calls.push_back("write " + std::string(key));
    if (fail_writes) return std::unexpected(std::string("the disk is full"));
    values[std::string(key)] = std::string(value);
    return {};
  }
  // Removing a key that is not there succeeds, just like removing one that is.
  std::expected<void, std::string> delete_(std::string_view key) override {
    calls.push_back("delete " + std::string(key));
    if (fail_removals) return std::unexpected(std::string("the keyring is locked"));
    values.erase(std::string(key));
    return {};
  }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
};

// The store is shared so that a test can set its flags and read its values behind SavedSecrets. It
// is declared first because the second member is built from it.
struct Secrets {
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  SavedSecrets secrets{store};
};

ConnectionForm form_of(LoginKind kind, std::string password, std::string passphrase) {
  ConnectionForm f = new_connection_form("");
  f.login_kind = kind;
  f.password = std::move(password);
  f.key_passphrase = std::move(passphrase);
  return f;
}

TEST(EditorSecrets, ChangeListsByLoginKindWithoutKnownAbsentRemovals) {
  // A change without a value is a removal; one with a value is a write.
  const SecretChange drop_password{SecretKind::Password, std::nullopt};
  const SecretChange drop_passphrase{SecretKind::KeyPassphrase, std::nullopt};
  // An empty field of the login kind in use gives no change, so the saved secret stays: UserName
  // with no password only drops the pass phrase. Secrets of the other kinds are dropped even if
  // something was typed, as "left" in the Certificate row shows.
  const struct {
    LoginKind kind;
    std::string password, passphrase;
    bool passphrase_known_absent;
    std::vector<SecretChange> changes;
  } cases[] = {
      {LoginKind::UserName, "pw", "", false, {{SecretKind::Password, "pw"}, drop_passphrase}},
      {LoginKind::UserName, "", "", false, {drop_passphrase}},
      {LoginKind::UserName, "pw", "", true, {{SecretKind::Password, "pw"}}},
      {LoginKind::Certificate, "left", "phrase", false, {{SecretKind::KeyPassphrase, "phrase"}, drop_password}},
      {LoginKind::Certificate, "", "", false, {drop_password}},
      {LoginKind::Anonymous, "typed", "typed", false, {drop_password, drop_passphrase}},
      {LoginKind::Anonymous, "", "", true, {drop_password}},
  };
  for (const auto& c : cases) {
    // A new store for each case, since recorded states would carry over and suppress removals in
    // the next one.
    Secrets s;
    // Records that no pass phrase is saved, which is what lets the save leave its removal out.
    if (c.passphrase_known_absent) s.secrets.record_secret_state("line-3-plc", SecretKind::KeyPassphrase, false);
    // The state of another connection does not count.
    s.secrets.record_secret_state("other", SecretKind::Password, false);
    const auto changes = save_secret_changes(form_of(c.kind, c.password, c.passphrase), s.secrets, "line-3-plc");
    // The order counts: the write is expected ahead of the removal.
    EXPECT_EQ(changes, c.changes) << static_cast<int>(c.kind) << " " << c.password;
    EXPECT_EQ(stores_a_secret(changes), std::any_of(c.changes.begin(), c.changes.end(), [](const SecretChange& x) {
                return x.value.has_value();
              }));
  }
}

TEST(EditorSecrets, ApplyingAListStopsAtAFailedStoreAndPassesOverAFailedRemoval) {
  Secrets s;
  s.store->values["opcua/line-3-plc/key-passphrase"] = "old";
  // The removal that fails stands first, so the password can only arrive if the list goes on after
  // it.
  const std::vector<SecretChange> changes{{SecretKind::KeyPassphrase, std::nullopt}, {SecretKind::Password, "Zq8"}};
  s.store->fail_removals = true;
  ASSERT_TRUE(apply_secret_changes(s.secrets, "line-3-plc", changes));
  EXPECT_EQ(s.store->values["opcua/line-3-plc/password"], "Zq8");
  EXPECT_EQ(s.secrets.secret_state("line-3-plc", SecretKind::Password), SecretState::Saved);
  // The old pass phrase is still in the store, so the state must not become NotSaved; a later save
  // would then leave the removal out.
  EXPECT_EQ(s.secrets.secret_state("line-3-plc", SecretKind::KeyPassphrase), SecretState::Unknown);

  Secrets failing;
  failing.store->fail_writes = true;
  // Here the failing write stands first, and the removal after it must not be tried.
  const std::vector<SecretChange> two{{SecretKind::Password, "a"}, {SecretKind::KeyPassphrase, std::nullopt}};
  const auto outcome = apply_secret_changes(failing.secrets, "line-3-plc", two);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not save the secret: the disk is full");
  EXPECT_TRUE(failing.store->values.empty());
  EXPECT_EQ(failing.store->calls, std::vector<std::string>{"write opcua/line-3-plc/password"});  // the rest skipped
  EXPECT_EQ(failing.secrets.secret_state("line-3-plc", SecretKind::Password), SecretState::Unknown);
  // An empty list succeeds even with this store, as there is nothing to write.
  EXPECT_TRUE(apply_secret_changes(failing.secrets, "line-3-plc", {}));
}

TEST(EditorSecrets, WriteAndForgetJobs) {
  Secrets s;
  auto [tx, rx] = make_channel<SecretWriteOutcome>();
  int repaints = 0;
  // The job is called here directly with the secrets, in place of the worker. It is a temporary
  // that was given the sender, so the channel has ended once its single answer is taken.
  write_secrets_job("line-3-plc", {{SecretKind::Password, "Zq8"}}, std::move(tx), [&] { ++repaints; })(s.secrets);
  auto answer = rx.try_pop();
  ASSERT_TRUE(answer);
  // Two layers: the optional says that an answer came, the value inside it whether the write
  // worked.
  EXPECT_TRUE(*answer);
  EXPECT_EQ(repaints, 1);
  EXPECT_TRUE(rx.ended());

  s.store->fail_writes = true;
  auto [tx2, rx2] = make_channel<SecretWriteOutcome>();
  // The repaint callback may be empty.
  write_secrets_job("line-3-plc", {{SecretKind::Password, "new"}}, std::move(tx2), {})(s.secrets);
  answer = rx2.try_pop();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "Could not save the secret: the disk is full");
  // A failed write leaves the earlier password in place.
  EXPECT_EQ(s.store->values["opcua/line-3-plc/password"], "Zq8");

  // This job has no channel to answer on, so its effect is read from the store and the recorded
  // state. fail_writes is still set but does not touch removals.
  forget_secrets_job("line-3-plc", {{SecretKind::Password, std::nullopt}})(s.secrets);
  EXPECT_FALSE(s.store->values.contains("opcua/line-3-plc/password"));
  EXPECT_EQ(s.secrets.secret_state("line-3-plc", SecretKind::Password), SecretState::NotSaved);
}

TEST(EditorSecrets, ReadJobReplacesOnlyFlaggedTexts) {
  // The flags choose which typed texts are replaced. In the first row only the password is read,
  // so "typed-pw" becomes "saved-pw" and "typed-phrase" passes through unchanged.
  const struct {
    bool read_password, read_passphrase, fail;
    SecretTexts answer;
  } cases[] = {
      {true, false, false, {"saved-pw", "typed-phrase"}},
      {false, true, false, {"typed-pw", ""}},  // no pass phrase saved
      {true, true, true, {"", ""}},           // a failed read empties the text
      {false, false, false, {"typed-pw", "typed-phrase"}},
  };
  for (const auto& c : cases) {
    Secrets s;
    s.store->values["opcua/line-3-plc/password"] = "saved-pw";
    s.store->fail_reads = c.fail;
    auto [tx, rx] = make_channel<SecretTexts>();
    read_secrets_job("line-3-plc", {"typed-pw", "typed-phrase"}, c.read_password, c.read_passphrase, std::move(tx),
                     {})(s.secrets);
    const auto answer = rx.try_pop();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.answer);
    // One read per flag and none without flags. The third row expects two, so the second secret is
    // still tried after the first read has failed.
    const std::size_t reads = (c.read_password ? 1u : 0u) + (c.read_passphrase ? 1u : 0u);
    EXPECT_EQ(s.store->calls.size(), reads);
  }
}

}  // namespace
}  // namespace opc::ui
