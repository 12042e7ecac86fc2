// The store the front ends use: key checks, the open, its failures and its log lines.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "app/secrets.hpp"
#include "app/secrets_file.hpp"
#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "secret_test_log.hpp"

namespace {

namespace fs = std::filesystem;
using korv_test::TempDir;
using secret_test::count_of;
using secret_test::TestLog;

// Builds a keychain setup whose run ends with the given text as its error, which sends the store
// to its encrypted file. The lambda holds its own copy of the text, so the setup may run long
// after this call has returned.
korvel::KeychainSetup failing(std::string why) {
  return [why]() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> { return std::unexpected(why); };
}

// Builds a setup that hands over an in-memory backend. The backend is made when the setup runs,
// not here, so *seen keeps its old value until the store opens. The unique_ptr passed on owns the
// object: the raw pointer must not outlive it, and the variable behind seen must live until the
// open.
korvel::KeychainSetup memory_keychain(korv::MemorySecrets** seen = nullptr) {
  return [seen]() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> {
    auto m = std::make_unique<korv::MemorySecrets>();
    if (seen) *seen = m.get();
    return m;
  };
}

TEST(SecretsStore, ChecksKeysBeforeOpening) {
  TempDir dir("korvel-secret-store");
  korvel::Secrets secrets(dir / "config", failing("x"));
  // The first key has two parts instead of three, the second has a capital letter in its protocol,
  // the third is empty. Each call refuses them with the same message, which ends with the key as
  // given.
  for (const char* key : {"modbus/c", "Modbus/c/x", ""}) {
    const std::string message = std::string("not a secret key (<protocol>/<connection>/<what>): ") + key;
    EXPECT_EQ(secrets.read(key).error(), message);
    EXPECT_EQ(secrets.write(key, "v").error(), message);
    EXPECT_EQ(secrets.delete_(key).error(), message);
  }
  EXPECT_FALSE(fs::exists(dir / "config"));  // nothing opened yet
  EXPECT_EQ(secrets.kind(), std::nullopt);
}

TEST(SecretsStore, FallsBackToThePrivateFileAndSaysSo) {
  // A mask of 0 takes no bits away, so the modes read below are those the store itself asked for.
  // Under a mask of 077 even a file created with 0666 would come out as 0600 and pass. The mask
  // belongs to the whole process.
  const mode_t old_mask = ::umask(0);
  TempDir dir("korvel-secret-store");
  const fs::path config = dir / "deep" / "config";
  TestLog::get().mark();
  korvel::Secrets secrets(config, failing("no D-Bus session bus"));
  ASSERT_TRUE(secrets.write("opcua/c1/password", "pw").has_value());
  ::umask(old_mask);
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, " WARN korvel::secrets: no usable OS keychain (no D-Bus session bus); secrets are kept in an "
                          "encrypted file instead"),
            1u)
      << log;
  EXPECT_EQ(secrets.kind(), korv::SecretBackendKind::EncryptedFile);
  EXPECT_EQ(secrets.describe(), "Secrets { backend: EncryptedFile }");
  struct stat st {};
  for (const fs::path& folder : {dir / "deep", config}) {
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky, so
    // an extra special bit would fail too.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  for (const char* name : {"secret.key", "secrets.enc.json"}) {
    ASSERT_EQ(::stat((config / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  EXPECT_EQ(log.find("pw "), std::string::npos);
}

// The configuration folder is often made first by another writer (the log, a protocol's
// files) with the umask's mode; the file store makes it private before it writes the key,
// and leaves the folders above it as they were.
TEST(SecretsStore, TheFileStoresFolderIsMadePrivateWhoeverMadeItFirst) {
  struct Case {
    mode_t mode;
    bool key_there;  // a key from an earlier run
  };
  // 0700 is the row where nothing has to change. The last row starts with a key file, so the
  // folder must be tightened also when the store has no key to create.
  const Case cases[] = {{0755, false}, {0777, false}, {0750, false}, {0705, false}, {0700, false}, {0755, true}};
  for (const auto& c : cases) {
    TempDir dir("korvel-secret-store");
    const fs::path config = dir / "config";
    fs::create_directories(config / "logs");
    ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
    // A known mode on the parent lets the check after the write tell whether the store touched it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (c.key_there) {
      ASSERT_TRUE(korvel::make_key_file(config / "secret.key").has_value());
    }
    // Set once more so that the store meets c.mode whatever make_key_file did to the folder.
    ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
    korvel::Secrets secrets(config, failing("no D-Bus session bus"));
    ASSERT_TRUE(secrets.write("opcua/c1/password", "pw").has_value()) << std::oct << c.mode;
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << c.mode;
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << std::oct << c.mode;  // the parent is not ours to change
    ASSERT_EQ(::stat((config / "logs").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    for (const char* name : {"secret.key", "secrets.enc.json"}) {
      ASSERT_EQ(::stat((config / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(secrets.read("opcua/c1/password").value(), std::optional<std::string>("pw"));
  }
}

TEST(SecretsStore, UsesTheKeychainWhenItIsThere) {
  TempDir dir("korvel-secret-store");
  TestLog::get().mark();
  korv::MemorySecrets* keychain = nullptr;
  korvel::Secrets secrets(dir / "config", memory_keychain(&keychain));
  // The write runs the setup, which fills the keychain pointer; before it the pointer is null, so
  // the assertion has to stop the test before the next line uses it.
  ASSERT_TRUE(secrets.write("mqtt/broker/password", "pw").has_value());
  EXPECT_EQ(keychain->read("mqtt/broker/password").value(), "pw");
  EXPECT_EQ(secrets.read("mqtt/never/password").value(), std::nullopt);
  ASSERT_TRUE(secrets.delete_("mqtt/never/password").has_value());
  EXPECT_EQ(secrets.kind(), korv::SecretBackendKind::Memory);  // whatever the keychain says of itself
  EXPECT_EQ(count_of(TestLog::get().since_mark(), " INFO korvel::secrets: secrets are kept in the OS keychain"), 1u);
  EXPECT_FALSE(fs::exists(dir / "config" / "secret.key"));
}

TEST(SecretsStore, AFailedOpenAnswersEveryCallWithItsCause) {
  TempDir dir("korvel-secret-store");
  const fs::path config = dir / "config";
  fs::create_directories(config);
  // 33 bytes is a length the store does not accept for a key. The file exists, so it must be
  // reported and kept, since a new key could not decrypt what an old one had encrypted.
  korv_test::write_file(config / "secret.key", std::string(33, 'k'));
  TestLog::get().mark();
  korvel::Secrets secrets(config, failing("none"));
  const std::string cause = "secret.key is corrupt (wrong length)";
  EXPECT_EQ(secrets.read("opcua/c/password").error(), cause);
  EXPECT_EQ(secrets.write("opcua/c/password", "v").error(), cause);
  EXPECT_EQ(secrets.delete_("opcua/c/password").error(), cause);
  EXPECT_EQ(secrets.kind(), std::nullopt);
  EXPECT_EQ(secrets.describe(), "Secrets { backend: none }");
  const std::string log = TestLog::get().since_mark();
  // One line for three failed calls: the cause comes back each time, but is logged once.
  EXPECT_EQ(count_of(log, "ERROR korvel::secrets: cannot open the encrypted secret file: " + cause), 1u) << log;
  EXPECT_FALSE(fs::exists(config / "secrets.enc.json"));
  EXPECT_EQ(korv_test::read_file(config / "secret.key"), std::string(33, 'k'));  // never replaced
}

TEST(SecretsStore, AFolderThatCannotBeMadeFailsTheOpen) {
  TempDir dir("korvel-secret-store");
  // A regular file stands where a parent folder would be needed, so creating the configuration
  // folder fails with ENOTDIR, whose system text is the expected error.
  korv_test::write_file(dir / "plain-file", "x");
  korvel::Secrets secrets(dir / "plain-file" / "config", failing("none"));
  EXPECT_EQ(secrets.write("opcua/c/password", "v").error(), "Not a directory");
  EXPECT_EQ(secrets.read("opcua/c/password").error(), "Not a directory");
}

TEST(SecretsStore, FilesWhoseExistenceCannotBeToldStopTheOpen) {
  // A link that points to itself: the metadata query fails with ELOOP, not with "absent".
  for (const char* name : {"secret.key", "secrets.enc.json"}) {
    TempDir dir("korvel-secret-store");
    const fs::path config = dir / "config";
    fs::create_directories(config);
    fs::create_symlink(config / name, config / name);
    korvel::Secrets secrets(config, failing("none"));
    auto read = secrets.read("opcua/c/password");
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error(), "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(config / name));
    EXPECT_FALSE(fs::exists(config / "secret.key.tmp"));
    if (std::string(name) == "secrets.enc.json") {
      // symlink_status does not follow links, so even a dangling link under the key's name would
      // count as present here.
      EXPECT_FALSE(fs::exists(fs::symlink_status(config / "secret.key")));  // no new key either
    }
  }
}

TEST(SecretsStore, AThreadThatCannotStartLeavesTheOpenToTheFirstCall) {
  TempDir dir("korvel-secret-store");
  TestLog::get().mark();
  auto store = korvel::open_secret_store_early(
      korv::ConfigDir{dir / "config", dir / "data"}, failing("none"),
      [](std::string, std::function<void()>) -> std::expected<std::thread, std::error_code> {
        // This is EAGAIN, the code a system out of threads reports; its text ends the warning
        // checked below.
        return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  EXPECT_EQ(count_of(TestLog::get().since_mark(),
                     " WARN korvel::secrets: the secret store was not opened early: Resource temporarily unavailable"),
            1u);
  EXPECT_EQ(store->kind(), std::nullopt);
  ASSERT_TRUE(store->write("modbus/c/ssh-password", "v").has_value());
  EXPECT_EQ(store->kind(), korv::SecretBackendKind::EncryptedFile);
}

TEST(SecretsStore, TheEarlyOpenRunsOnItsOwnNamedThread) {
  TempDir dir("korvel-secret-store");
  // The name and the mutex are declared before the store, so they are destroyed after it; the
  // setup uses them by reference from another thread.
  std::string thread_name;
  std::mutex mutex;
  auto store = korvel::open_secret_store_early(korv::ConfigDir{dir / "config", dir / "data"},
                                               [&]() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> {
                                                 std::lock_guard lock(mutex);
                                                 thread_name = std::string(korv::current_thread_name());
                                                 return std::unexpected(std::string("none"));
                                               });
  // Nothing has been asked of the store yet, so a name that appears shows the setup ran
  // unprompted. With the read placed first, the test could not tell an early open from one made by
  // that read.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        std::lock_guard lock(mutex);
        return !thread_name.empty();
      },
      std::chrono::seconds(10)));
  ASSERT_TRUE(store->read("modbus/c/ssh-password").has_value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(thread_name, "korv-secrets");
}

}  // namespace
