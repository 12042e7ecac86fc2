/*
 * Builds the store key of a connection's passphrase and a job that deletes a list of keys, sending
 * a notice only on failure; a run that succeeds sends nothing.
 */
#include "store/secret_removal.hpp"

#include <fmt/format.h>

namespace mqtt::ui {

std::string key_passphrase_key(std::string_view connection) {
  return fmt::format("mqtt/{}/client-key-passphrase", connection);
}

SecretJob remove_saved_secrets_job(Channel<JobResult>::Sender results, std::vector<std::string> keys) {
  return [results = std::move(results), keys = std::move(keys)](korv::SecretBackend& secrets) mutable {
    for (const auto& key : keys) {
      if (auto removed = secrets.delete_(key); !removed) {
        results.send(JobNotice{"The saved password was not removed", removed.error()});
        return;
      }
    }
  };
}

}  // namespace mqtt::ui
