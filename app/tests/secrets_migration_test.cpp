// Moving the per-protocol secret files of older builds into the store.
#include <gtest/gtest.h>

#include <string>

#include "app/secrets.hpp"
#include "app/secrets_file.hpp"
#include "app/secrets_migration.hpp"
#include "korv/base64.hpp"
#include "korv_test/temp_dir.hpp"
#include "secret_test_log.hpp"

namespace {

namespace fs = std::filesystem;
using korv_test::TempDir;
using secret_test::count_of;
using secret_test::TestLog;

// An old folder as an older build left it.
void make_old_folder(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& values) {
  // The key has to be saved in the old folder, because the migration has only the files to decrypt
  // from.
  auto key = korvel::make_key_file(folder / "secret.key");
  ASSERT_TRUE(key.has_value());
  auto old = korvel::EncryptedFile::open(folder, *key);
  for (const auto& [name, value] : values) ASSERT_TRUE(old->write(name, value).has_value());
  // Writing leaves a lock file beside the secrets; without it the folder holds just the key and
  // the entries.
  fs::remove(folder / "secrets.enc.json.lock");
}

korvel::KeychainSetup no_keychain() {
  // An error from the setup sends the store to its encrypted file, so the test does not depend on
  // a keyring on the machine.
  return [] { return std::unexpected(std::string("none in this test")); };
}

TEST(SecretsMigration, MovesNewEntriesKeepsPresentOnesAndRemovesTheOldFiles) {
  TestLog::get().mark();
  TempDir dir("korvel-secret-migration");
  const fs::path config = dir / "config";
  // Only lineb will also be in the new store, which gives one entry to move and one to keep.
  make_old_folder(config / "modbus", {{"modbus/linea/ssh-password", "old-a"}, {"modbus/lineb/ssh-password", "old-b"}});
  {
    // The new store already holds one of them.
    auto file = korvel::open_file_backend(config);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE((*file)->write("modbus/lineb/ssh-password", "new-b").has_value());
  }
  TestLog::get().mark();
  {
    korvel::Secrets secrets(config, no_keychain());
    EXPECT_EQ(secrets.read("modbus/linea/ssh-password").value(), "old-a");
    // The value already in the new store wins, as it is the more recent one; the old one is
    // counted as kept and not copied.
    EXPECT_EQ(secrets.read("modbus/lineb/ssh-password").value(), "new-b");
  }
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, "korvel::secrets: old secrets moved into the shell's store folder=" +
                              (config / "modbus").string() + " moved=1 kept=1 failed=0"),
            1u)
      << log;
  // A kept entry counts as dealt with, so with failed=0 both old files can go.
  EXPECT_FALSE(fs::exists(config / "modbus" / "secrets.enc.json"));
  EXPECT_FALSE(fs::exists(config / "modbus" / "secret.key"));

  // A second open finds nothing to do and says nothing about old secrets.
  {
    korvel::Secrets again(config, no_keychain());
    EXPECT_EQ(again.read("modbus/linea/ssh-password").value(), "old-a");
  }
  // Only the second open is looked at here: the earlier since_mark() call has already taken the
  // first open's line, which contains "old secrets" itself.
  EXPECT_EQ(TestLog::get().since_mark().find("old secret"), std::string::npos);
}

TEST(SecretsMigration, AnEntryThatDoesNotDecryptKeepsTheOldFiles) {
  TempDir dir("korvel-secret-migration");
  const fs::path old_folder = dir / "opcua";
  make_old_folder(old_folder, {{"opcua/wtp/password", "fine"}, {"opcua/tele/password", "broken"}});
  // Damage one entry's tag.
  auto entries = korvel::load_secret_file(old_folder / "secrets.enc.json").value();
  std::string raw = korv::base64_decode(entries["opcua/tele/password"]).value();
  // The last byte lies in the 16-byte tag, so nonce, ciphertext and length stay right and only the
  // authentication fails. The entry is encoded again as valid base64, which leaves the file
  // readable and the other entry sound.
  raw.back() = static_cast<char>(raw.back() ^ 0x40);  // a tag bit
  entries["opcua/tele/password"] = korv::base64_encode(raw);
  ASSERT_TRUE(korvel::store_secret_file(old_folder / "secrets.enc.json", entries).has_value());

  korv::MemorySecrets target;
  TestLog::get().mark();
  const fs::path folders[] = {old_folder};
  auto outcome = korvel::migrate_old_secrets(folders, target);
  const std::string log = TestLog::get().since_mark();
  ASSERT_EQ(outcome.size(), 1u);
  // One bad entry does not stop the others: "fine" is moved and only "broken" counts as failed.
  EXPECT_EQ(outcome[0].moved, 1u);
  EXPECT_EQ(outcome[0].kept, 0u);
  EXPECT_EQ(outcome[0].failed, 1u);
  EXPECT_EQ(target.read("opcua/wtp/password").value(), "fine");
  EXPECT_EQ(target.read("opcua/tele/password").value(), std::nullopt);
  EXPECT_EQ(count_of(log, "korvel::secrets: an old secret was not moved: a secret entry does not decrypt with this key "
                          "key=opcua/tele/password"),
            1u)
      << log;
  EXPECT_EQ(count_of(log, "moved=1 kept=0 failed=1"), 1u) << log;
  // A single failure keeps both files. The key must stay with the entries, since without it the
  // one left behind could never be decrypted.
  EXPECT_TRUE(fs::exists(old_folder / "secrets.enc.json"));
  EXPECT_TRUE(fs::exists(old_folder / "secret.key"));
  EXPECT_EQ(log.find("fine"), std::string::npos);
}

TEST(SecretsMigration, AKeyFileWithoutSecretsIsRemovedSilently) {
  TempDir dir("korvel-secret-migration");
  const fs::path old_folder = dir / "modbus";
  // No entry is written, so this folder has a key and no secrets file.
  ASSERT_TRUE(korvel::make_key_file(old_folder / "secret.key").has_value());
  korv::MemorySecrets target;
  TestLog::get().mark();
  const fs::path folders[] = {old_folder, dir / "opcua"};  // the second one does not exist
  auto outcome = korvel::migrate_old_secrets(folders, target);
  EXPECT_EQ(TestLog::get().since_mark(), "");
  EXPECT_TRUE(outcome[0].files_removed);
  // A folder that does not exist still has its place in the result, so outcome[i] belongs to
  // folders[i].
  EXPECT_FALSE(outcome[1].processed);
  EXPECT_FALSE(fs::exists(old_folder / "secret.key"));
  EXPECT_TRUE(fs::exists(old_folder));  // only the files go
}

TEST(SecretsMigration, UnreadableOldFoldersAndBadKeysAreReported) {
  TempDir dir("korvel-secret-migration");
  const fs::path short_key = dir / "modbus";
  fs::create_directories(short_key);
  // One byte short. The secrets file beside it is valid and empty, so the key alone is the reason
  // for the report.
  korv_test::write_file(short_key / "secret.key", std::string(31, 'k'));
  korv_test::write_file(short_key / "secrets.enc.json", "{}");
  const fs::path bad_file = dir / "opcua";
  ASSERT_TRUE(korvel::make_key_file(bad_file / "secret.key").has_value());
  // The brace, 18 characters of quoted name, the colon and a space put the 1 at column 22, as the
  // message below says.
  korv_test::write_file(bad_file / "secrets.enc.json", "{\"opcua/c/password\": 1}");
  const fs::path bad_name = dir / "third";
  // EncryptedFile takes this name without complaint, so the entry exists and decrypts. It has
  // three parts like the accepted names; the capital M is what sets it apart.
  make_old_folder(bad_name, {{"Modbus/c/ssh-password", "v"}});

  korv::MemorySecrets target;
  TestLog::get().mark();
  const fs::path folders[] = {short_key, bad_file, bad_name};
  // The folders are handled one by one, and the trouble in the first two does not keep the third
  // from being tried.
  auto outcome = korvel::migrate_old_secrets(folders, target);
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, "old secrets not moved: secret.key is corrupt (wrong length) folder=" + short_key.string()), 1u)
      << log;
  EXPECT_EQ(count_of(log, "old secrets not moved: member \"opcua/c/password\" is not a string at line 1, column 22 folder=" +
                              bad_file.string()),
            1u)
      << log;
  EXPECT_EQ(count_of(log, "an old secret was not moved: not a secret key (<protocol>/<connection>/<what>): "
                          "Modbus/c/ssh-password key=Modbus/c/ssh-password"),
            1u)
      << log;
  // Here the folder itself could be read, so the refused name is counted as one failed entry.
  EXPECT_EQ(outcome[2].failed, 1u);
  // Whether the folder could not be read or one name was refused, the key file stays, so the old
  // entries are not cut off from their key.
  for (const auto& folder : {short_key, bad_file, bad_name}) EXPECT_TRUE(fs::exists(folder / "secret.key"));
}

}  // namespace
