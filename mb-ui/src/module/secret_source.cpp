/*
 * One store pointer, guarded by a mutex, is set once and shared between threads. set() fills it
 * and wakes the waiters, try_get() looks without waiting, and ssh_secret() sleeps on the condition
 * variable until the pointer is there or the wait runs out.
 */
#include "module/secret_source.hpp"

namespace mb::ui {

std::shared_ptr<SshSecretSource> SshSecretSource::with_memory_store() {
  auto source = std::make_shared<SshSecretSource>();
  source->owned_ = std::make_shared<korv::MemorySecrets>();
  source->store_ = source->owned_.get();
  return source;
}

void SshSecretSource::set(korv::SecretBackend& store) {
  {
    std::lock_guard lock(mutex_);
    if (store_) return;
    store_ = &store;
  }
  set_.notify_all();
}

bool SshSecretSource::is_set() const {
  std::lock_guard lock(mutex_);
  return store_ != nullptr;
}

korv::SecretBackend* SshSecretSource::try_get() const {
  korv::SecretBackend* store = nullptr;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  return store && store->kind() ? store : nullptr;
}

std::expected<std::optional<std::string>, std::string> SshSecretSource::ssh_secret(const std::string& connection_id,
                                                                                   engine::SshSecretKind which) {
  korv::SecretBackend* store = nullptr;
  {
    std::unique_lock lock(mutex_);
    if (!set_.wait_for(lock, wait_, [&] { return store_ != nullptr; })) {
      return std::unexpected(std::string("the secret store did not open"));
    }
    store = store_;
  }
  const char* what = which == engine::SshSecretKind::KeyPassphrase ? "ssh-key-passphrase" : "ssh-password";
  // The read runs outside the lock, so a slow store holds up neither set() nor try_get(). The
  // copied pointer stays current because a set cell is never changed.
  return store->read("modbus/" + connection_id + "/" + what);
}

}  // namespace mb::ui
