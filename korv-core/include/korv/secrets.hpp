#pragma once
// The secret store as every front end sees it: passwords and pass phrases addressed by a
// SecretId "<protocol>/<connection>/<what>", kept in the OS keychain, an encrypted file or
// memory. Values never appear in a diagnostic text, a log line or an error text.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korv {

// Where the values live.
enum class SecretBackendKind : std::uint8_t { Keychain = 0, EncryptedFile = 1, Memory = 2 };

// "Keychain", "EncryptedFile", "Memory".
std::string_view secret_backend_kind_name(SecretBackendKind kind);

// The interface of every place that keeps secrets; the store implements it too. Errors are
// complete sentences or the underlying facility's own text.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;

  // For logs: names the backend and its non-secret fields.
  virtual std::string describe() const = 0;
  // The value stored under the key, nullopt when nothing is.
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view key) = 0;
  // Stores the value, replacing an existing one.
  virtual std::expected<void, std::string> write(std::string_view key, std::string_view value) = 0;
  // Removes the key's value; removing a key that holds nothing succeeds.
  virtual std::expected<void, std::string> delete_(std::string_view key) = 0;
  // Where the values live; nullopt while the store is not open (never waits).
  virtual std::optional<SecretBackendKind> kind() const = 0;
};

// Succeeds for "<protocol>/<connection>/<what>" with a protocol's folder name ("modbus",
// "opcua", "mqtt": protocol_folder_name, exactly), a non-empty connection (which may hold "/")
// and a non-empty last part.
std::expected<void, std::string> check_secret_id(std::string_view key);

// Overwrites the bytes of a text that held a secret, in a way the compiler cannot drop, and
// empties it.
void wipe_secret(std::string& text);

// The values in memory, for a process without a configuration directory. Checks no key.
class MemorySecrets final : public SecretBackend {
 public:
  MemorySecrets() = default;
  ~MemorySecrets() override;

  std::string describe() const override;  // MemorySecrets { keys: ["a", "b"] }
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override;
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> delete_(std::string_view key) override;
  std::optional<SecretBackendKind> kind() const override { return SecretBackendKind::Memory; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> keys_;
};

// A run-once cell holding the process-wide store: whoever touches it first creates the
// store with `make`; later calls return the same store.
class SecretStoreCell {
 public:
  explicit SecretStoreCell(std::function<std::shared_ptr<SecretBackend>()> make) : make_(std::move(make)) {}
  SecretStoreCell(const SecretStoreCell&) = delete;
  SecretStoreCell& operator=(const SecretStoreCell&) = delete;

  const std::shared_ptr<SecretBackend>& get();
  SecretBackend& operator*() { return *get(); }
  SecretBackend* operator->() { return get().get(); }

 private:
  std::function<std::shared_ptr<SecretBackend>()> make_;
  std::once_flag once_;
  std::shared_ptr<SecretBackend> store_;
};

// The text of a key or a field value as a quoted, escaped string for diagnostic texts.
std::string quote_for_diagnostics(std::string_view text);

}  // namespace korv
