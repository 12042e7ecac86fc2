// The file backend: every secret encrypted on its own in "secrets.enc.json".
#include <fmt/format.h>

#include "app/secrets_file.hpp"
#include "file_lock.hpp"
#include "platform/secure_random.hpp"

namespace korvel {

// Nothing is read from disk here: the constructor joins the path and hands the key bytes to the
// cipher. A key that does not fit the file shows up later, when decrypt_entry fails on an entry.
EncryptedFile::EncryptedFile(const std::filesystem::path& folder, const SecretKey& key)
    : folder_(folder), path_(folder / secrets_file_name), cipher_(key.bytes) {}

std::unique_ptr<EncryptedFile> EncryptedFile::open(const std::filesystem::path& folder, const SecretKey& key) {
  return std::unique_ptr<EncryptedFile>(new EncryptedFile(folder, key));
}

EncryptedFile::~EncryptedFile() {
  // The cache holds secrets in plain text, so each value is wiped before the map frees its memory.
  for (auto& [name, value] : cache_) platform::cleanse(value);
}

std::string EncryptedFile::describe() const {
  return fmt::format("EncryptedFile {{ path: {} }}", korv::quote_for_diagnostics(path_.string()));
}

// Looks in the cache first, then loads the file and decrypts the one entry asked for. An absent
// name is an empty optional, not an error, and is not cached, so asking again loads the file
// again.
std::expected<std::optional<std::string>, std::string> EncryptedFile::read(std::string_view key) {
  {
    // Shared, so cache hits do not wait for each other; the block ends the lock before the slower
    // file load and decryption.
    std::shared_lock lock(cache_mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return std::optional<std::string>{it->second};
  }
  auto entries = load_secret_file(path_);
  if (!entries) return std::unexpected(entries.error());
  auto it = entries->find(key);
  if (it == entries->end()) return std::optional<std::string>{};
  auto value = decrypt_entry(cipher_, it->second);
  if (!value) return std::unexpected(value.error());
  // The caller's copy is taken before the value is moved into the cache below.
  std::optional<std::string> answer{*value};
  {
    std::unique_lock lock(cache_mutex_);
    auto [slot, inserted] = cache_.try_emplace(std::string(key));
    if (!inserted) platform::cleanse(slot->second);
    slot->second = std::move(*value);
  }
  return answer;
}

std::expected<void, std::string> EncryptedFile::write(std::string_view key, std::string_view value) {
  // Text that is not UTF-8 would make the file unreadable (a name) or never read back (a value).
  if (auto utf8 = check_utf8(key); !utf8) return std::unexpected("the secret key is not UTF-8 text: " + utf8.error());
  if (auto utf8 = check_utf8(value); !utf8) return std::unexpected("the secret is not UTF-8 text: " + utf8.error());
  // Encrypting before any lock is taken keeps the locked part short, and a failure here leaves
  // file and cache untouched.
  auto entry = encrypt_entry(cipher_, value);
  if (!entry) return std::unexpected(entry.error());

  // The mutex orders this object's threads, the lock file other processes. Both are held until
  // return, making load, change and store one step: otherwise two writers could both load {a}, add
  // b and c, and the later store would drop the other's entry.
  std::lock_guard file_lock(file_mutex_);
  auto lock = SecretsFileLock::acquire(folder_, true);
  if (!lock) return std::unexpected(lock.error());
  auto entries = load_secret_file(path_);
  if (!entries) return std::unexpected(entries.error());
  entries->insert_or_assign(std::string(key), std::move(*entry));
  if (auto stored = store_secret_file(path_, *entries); !stored) return std::unexpected(stored.error());

  // The cache changes after the file is stored, so a failed store does not leave a value in memory
  // that is not on disk.
  std::unique_lock lock_cache(cache_mutex_);
  auto [slot, inserted] = cache_.try_emplace(std::string(key));
  if (!inserted) platform::cleanse(slot->second);
  slot->second.assign(value);
  return {};
}

std::expected<void, std::string> EncryptedFile::delete_(std::string_view key) {
  std::lock_guard file_lock(file_mutex_);
  // Without the folder there is no file to change, and none is made.
  auto lock = SecretsFileLock::acquire(folder_, false);
  if (!lock) return std::unexpected(lock.error());
  auto entries = load_secret_file(path_);
  if (!entries) return std::unexpected(entries.error());
  // Deleting an absent name succeeds without rewriting the file; the cache is still cleared of it
  // below.
  if (auto it = entries->find(key); it != entries->end()) {
    entries->erase(it);
    if (auto stored = store_secret_file(path_, *entries); !stored) return std::unexpected(stored.error());
  }

  std::unique_lock lock_cache(cache_mutex_);
  if (auto it = cache_.find(key); it != cache_.end()) {
    platform::cleanse(it->second);
    cache_.erase(it);
  }
  return {};
}

}  // namespace korvel
