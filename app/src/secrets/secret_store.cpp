// The process-wide store and its early open on "korv-secrets".
#include <fmt/format.h>

#include "app/secrets.hpp"
#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace korvel {

std::shared_ptr<korv::SecretBackend> open_secret_store_early(const std::optional<korv::ConfigDir>& dir,
                                                             KeychainSetup setup, ThreadStarter start) {
  if (!dir) return std::make_shared<korv::MemorySecrets>();
  auto secrets = std::make_shared<Secrets>(dir->config, std::move(setup));
  if (!start) start = korv::spawn_thread;
  auto thread = start("korv-secrets", [secrets] { secrets->open(); });
  if (thread) {
    thread->detach();  // it ends by itself once the store is open
  } else {
    // The first read, write or delete opens the store instead.
    korv::log_warn("korvel::secrets", fmt::format("the secret store was not opened early: {}", thread.error().message()));
  }
  return secrets;
}

korv::SecretStoreCell& process_secret_store() {
  static korv::SecretStoreCell* cell =
      new korv::SecretStoreCell([] { return open_secret_store_early(korv::config_dir()); });  // lives to the end
  return *cell;
}

}  // namespace korvel
