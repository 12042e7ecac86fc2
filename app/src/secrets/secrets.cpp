// The store the front ends use: the key check, the run-once open and the forwarding.
#include "app/secrets.hpp"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "app/secrets_file.hpp"
#include "app/secrets_migration.hpp"
#include "file_lock.hpp"
#include "korv/log.hpp"
#include "platform/keychain.hpp"

namespace korvel {
namespace {

constexpr std::string_view log_target = "korvel::secrets";

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// Whether a file exists; an error text when that cannot be told.
std::expected<bool, std::string> file_exists(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  // Only ENOENT proves absence. Other errors, such as a folder that may not be searched, are
  // passed on so the caller does not take a hidden file for a missing one.
  if (errno == ENOENT) return false;
  return std::unexpected(os_error(errno));
}

}  // namespace

// Returns a function instead of a keychain, so the setup runs when Secrets::open calls it and not
// when the store is built.
KeychainSetup default_keychain_setup() {
  return []() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> {
    if (auto ready = platform::setup_keychain(); !ready) return std::unexpected(ready.error());
    return std::make_unique<platform::Keychain>();
  };
}

// Opens the encrypted file in the folder, making the key on first use. The lock covers both the
// check for the key and its making, and is released on return: a second process waits, then finds
// the key and reads it.
std::expected<std::unique_ptr<korv::SecretBackend>, std::string> open_file_backend(const std::filesystem::path& folder) {
  if (auto made = make_private_folders(folder); !made) return std::unexpected(made.error());
  // Two processes starting at once must not both make a key.
  auto lock = SecretsFileLock::acquire(folder, true);
  if (!lock) return std::unexpected(lock.error());
  const std::filesystem::path key_path = folder / secret_key_file_name;
  auto key_exists = file_exists(key_path);
  if (!key_exists) return std::unexpected(key_exists.error());
  // A secrets file that may exist but cannot be seen must not be overwritten later.
  if (auto file = file_exists(folder / secrets_file_name); !file) return std::unexpected(file.error());
  auto key = *key_exists ? read_key_file(key_path) : make_key_file(key_path);
  if (!key) return std::unexpected(key.error());
  return EncryptedFile::open(folder, *key);
}

// The old folders are built from the member, not the parameter, which has been moved from by then.
// This relies on config_dir_ being declared before old_folders_.
Secrets::Secrets(std::filesystem::path config_dir, KeychainSetup setup)
    : config_dir_(std::move(config_dir)),
      old_folders_{config_dir_ / "modbus", config_dir_ / "opcua"},
      setup_(std::move(setup)) {}

Secrets::~Secrets() = default;

// Tries the keychain, falls back to the encrypted file, moves old secrets in, then publishes the
// backend. Callers arriving meanwhile wait in call_once. A failure of both is final for this
// object: error_ is kept and later calls do not try again.
void Secrets::open() {
  std::call_once(once_, [this] {
    std::unique_ptr<korv::SecretBackend> backend;
    std::expected<std::unique_ptr<korv::SecretBackend>, std::string> keychain =
        std::unexpected(std::string("no keychain setup"));
    // With an empty setup the preset error stays, which leads to the file backend below.
    if (setup_) keychain = setup_();
    if (keychain) {
      korv::log_info(log_target, "secrets are kept in the OS keychain");
      backend = std::move(*keychain);
    } else {
      korv::log_warn(log_target, fmt::format("no usable OS keychain ({}); secrets are kept in an encrypted file instead",
                                             keychain.error()));
      auto file = open_file_backend(config_dir_);
      if (!file) {
        korv::log_error(log_target, fmt::format("cannot open the encrypted secret file: {}", file.error()));
        error_ = file.error();
        return;
      }
      backend = std::move(*file);
    }
    (void)migrate_old_secrets(old_folders_, *backend);
    const auto kind = backend->kind();
    // Set after the migration, so the first read already finds the moved secrets.
    backend_ = std::move(backend);
    // Atomic because kind() reads it without going through call_once, possibly while the store is
    // still opening.
    if (kind) kind_.store(static_cast<int>(*kind), std::memory_order_release);
  });
}

// The plain members backend_ and error_ can be read here without a lock, because call_once has
// returned and makes the opening thread's writes visible. The pointer stays owned by this object.
std::expected<korv::SecretBackend*, std::string> Secrets::opened() {
  open();
  if (!backend_) return std::unexpected(error_);
  return backend_.get();
}

std::string Secrets::describe() const {
  const auto k = kind();
  return fmt::format("Secrets {{ backend: {} }}", k ? korv::secret_backend_kind_name(*k) : std::string_view("none"));
}

// As in write and delete_, the key is checked first, so a bad one is refused without opening the
// store or waiting for it.
std::expected<std::optional<std::string>, std::string> Secrets::read(std::string_view key) {
  if (auto checked = korv::check_secret_id(key); !checked) return std::unexpected(checked.error());
  auto backend = opened();
  if (!backend) return std::unexpected(backend.error());
  return (*backend)->read(key);
}

std::expected<void, std::string> Secrets::write(std::string_view key, std::string_view value) {
  if (auto checked = korv::check_secret_id(key); !checked) return std::unexpected(checked.error());
  auto backend = opened();
  if (!backend) return std::unexpected(backend.error());
  return (*backend)->write(key, value);
}

std::expected<void, std::string> Secrets::delete_(std::string_view key) {
  if (auto checked = korv::check_secret_id(key); !checked) return std::unexpected(checked.error());
  auto backend = opened();
  if (!backend) return std::unexpected(backend.error());
  return (*backend)->delete_(key);
}

// Does not open the store: a negative number means no kind has been published, and describe() then
// prints "none".
std::optional<korv::SecretBackendKind> Secrets::kind() const {
  const int k = kind_.load(std::memory_order_acquire);
  if (k < 0) return std::nullopt;
  return static_cast<korv::SecretBackendKind>(k);
}

}  // namespace korvel
