#pragma once
// The process's secret store: `Secrets` opens the keychain, or else the encrypted file in the
// configuration folder, on its first use, and moves the secrets of older builds into it.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/secrets.hpp"

namespace korvel {

// Sets up the keychain and hands out its backend, or the reason there is none.
using KeychainSetup = std::function<std::expected<std::unique_ptr<korv::SecretBackend>, std::string>()>;
// The desktop's Secret Service (once per process).
KeychainSetup default_keychain_setup();

// Opens the file backend in a folder: creates the folder (0700), reads "secret.key" or, when
// it does not exist, makes one. Fails when the existence of either file cannot be told.
std::expected<std::unique_ptr<korv::SecretBackend>, std::string> open_file_backend(const std::filesystem::path& folder);

class Secrets final : public korv::SecretBackend {
 public:
  explicit Secrets(std::filesystem::path config_dir, KeychainSetup setup = default_keychain_setup());
  ~Secrets() override;

  std::string describe() const override;  // Secrets { backend: Keychain } or { backend: none }
  // Each checks the key, waits for the open (running it here if nobody started it yet), then
  // forwards to the backend; after a failed open they return its error text.
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override;
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> delete_(std::string_view key) override;
  // Never waits: nullopt until the open has ended, and after a failed open.
  std::optional<korv::SecretBackendKind> kind() const override;

  // Runs the open once (setup, file fallback, migration); other callers wait for it.
  void open();

  const std::filesystem::path& config_dir() const { return config_dir_; }
  const std::vector<std::filesystem::path>& old_folders() const { return old_folders_; }

 private:
  std::expected<korv::SecretBackend*, std::string> opened();

  std::filesystem::path config_dir_;
  std::vector<std::filesystem::path> old_folders_;
  KeychainSetup setup_;
  std::once_flag once_;
  std::unique_ptr<korv::SecretBackend> backend_;
  std::string error_;
  std::atomic<int> kind_{-1};
};

// How open_secret_store_early starts its thread; korv::spawn_thread unless a test says otherwise.
using ThreadStarter = std::function<std::expected<std::thread, std::error_code>(std::string, std::function<void()>)>;

// Creates a process's store: MemorySecrets without a configuration directory, else a
// `Secrets` that starts opening itself on the thread "korv-secrets".
std::shared_ptr<korv::SecretBackend> open_secret_store_early(const std::optional<korv::ConfigDir>& dir,
                                                             KeychainSetup setup = default_keychain_setup(),
                                                             ThreadStarter start = {});

// The process-wide store, created from korv::config_dir() by whoever touches it first.
korv::SecretStoreCell& process_secret_store();

}  // namespace korvel
