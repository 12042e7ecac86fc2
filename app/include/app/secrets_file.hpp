#pragma once
// The file backend of the secret store: a folder with the 32-byte key file "secret.key" and
// "secrets.enc.json", a JSON object from SecretId to entry text, where each entry is the
// base64 of nonce (12 bytes), AES-256-GCM ciphertext and tag (16 bytes).
//
// Both files are created with mode 0600 and the folders the store makes with mode 0700,
// whatever the umask. One writer at a time changes the secrets file: a mutex inside the
// process and an advisory lock on "secrets.enc.json.lock" between processes span the
// load, change and store.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "korv/secrets.hpp"
#include "platform/aes_gcm.hpp"

namespace korvel {

inline constexpr std::string_view secret_key_file_name = "secret.key";
inline constexpr std::string_view secrets_file_name = "secrets.enc.json";
inline constexpr std::string_view secrets_lock_file_name = "secrets.enc.json.lock";

// The 32 key bytes; wiped when dropped.
struct SecretKey {
  std::array<std::uint8_t, platform::aes_gcm_key_size> bytes{};

  SecretKey() = default;
  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  ~SecretKey();
};

// Creates the folder and its missing parents with mode 0700; an existing folder itself is
// changed to 0700 when its group or others have any access, existing parents are kept as they
// are. The operating system's error text on failure.
std::expected<void, std::string> make_private_folders(const std::filesystem::path& folder);

// The key in a key file: exactly 32 bytes, else "secret.key is corrupt (wrong length)".
std::expected<SecretKey, std::string> read_key_file(const std::filesystem::path& path);
// A new key from the random source, written to the path (mode 0600, atomically).
std::expected<SecretKey, std::string> make_key_file(const std::filesystem::path& path);

// Member name to entry text.
using SecretEntries = std::map<std::string, std::string, std::less<>>;

// Reads the secrets file: a missing file is empty; otherwise it must be UTF-8 holding one
// JSON object of string members (a repeated member keeps the later value).
std::expected<SecretEntries, std::string> load_secret_file(const std::filesystem::path& path);
// The same reading of a file's text.
std::expected<SecretEntries, std::string> parse_secret_file(std::string_view text);
// The file's text: "{}" or "{\n  \"name\": \"entry\",\n  ...\n}", no line feed at the end.
std::string serialize_secret_file(const SecretEntries& entries);
// Writes the text atomically with mode 0600; a stale temporary file is replaced, never
// followed. The folder must exist.
std::expected<void, std::string> store_secret_file(const std::filesystem::path& path, const SecretEntries& entries);

// One entry text for a value, under a fresh nonce.
std::expected<std::string, std::string> encrypt_entry(const platform::AesGcmKey& key, std::string_view value);
// The value of an entry text; the tag is verified before any plaintext is released.
std::expected<std::string, std::string> decrypt_entry(const platform::AesGcmKey& key, std::string_view entry);

// "invalid UTF-8 at byte offset N" when the text is not UTF-8.
std::expected<void, std::string> check_utf8(std::string_view text);

class EncryptedFile final : public korv::SecretBackend {
 public:
  // Touches no file and cannot fail.
  static std::unique_ptr<EncryptedFile> open(const std::filesystem::path& folder, const SecretKey& key);
  ~EncryptedFile() override;

  std::string describe() const override;  // EncryptedFile { path: "<folder>/secrets.enc.json" }
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override;
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> delete_(std::string_view key) override;
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::EncryptedFile; }

  const std::filesystem::path& path() const { return path_; }
  // Decrypts one entry text under this file's key.
  std::expected<std::string, std::string> decrypt(std::string_view entry) const { return decrypt_entry(cipher_, entry); }

 private:
  EncryptedFile(const std::filesystem::path& folder, const SecretKey& key);

  std::filesystem::path folder_;
  std::filesystem::path path_;
  platform::AesGcmKey cipher_;
  std::mutex file_mutex_;  // held from the load to the rename of a write or delete
  mutable std::shared_mutex cache_mutex_;
  std::map<std::string, std::string, std::less<>> cache_;
};

}  // namespace korvel
