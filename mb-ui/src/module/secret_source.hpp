#pragma once
// The set-once cell through which the engine thread reaches the workbench's secret store for
// SSH passwords and key pass phrases.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "korv/secrets.hpp"
#include "mb/engine/services.hpp"

namespace mb::ui {

class SshSecretSource final : public engine::ModbusSecretSource {
 public:
  static constexpr std::chrono::milliseconds default_wait = std::chrono::seconds(30);

  explicit SshSecretSource(std::chrono::milliseconds wait = default_wait) : wait_(wait) {}
  // A cell already set to a store of its own, empty and in memory.
  static std::shared_ptr<SshSecretSource> with_memory_store();

  // Sets the cell to a store that outlives this source; a set cell keeps its first store.
  void set(korv::SecretBackend& store);
  bool is_set() const;
  // The store without waiting: only when the cell is set and the store is open (its kind()
  // has a value); for the GUI thread, which never waits for the store to open.
  korv::SecretBackend* try_get() const;

  // Waits for the cell (at most the bound given at construction, then the error "the secret
  // store did not open"), then reads "modbus/<id>/ssh-password" or
  // "modbus/<id>/ssh-key-passphrase". Engine thread only; may block.
  std::expected<std::optional<std::string>, std::string> ssh_secret(const std::string& connection_id,
                                                                    engine::SshSecretKind which) override;

 private:
  std::chrono::milliseconds wait_;
  mutable std::mutex mutex_;
  std::condition_variable set_;
  korv::SecretBackend* store_ = nullptr;
  std::shared_ptr<korv::SecretBackend> owned_;
};

}  // namespace mb::ui
