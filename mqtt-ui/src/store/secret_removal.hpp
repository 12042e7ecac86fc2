#pragma once
// The job that removes a deleted connection's saved secrets on the secret worker.
#include <string>
#include <vector>

#include "module/workers.hpp"

namespace mqtt::ui {

// "mqtt/<id>/client-key-passphrase".
std::string key_passphrase_key(std::string_view connection);

// Deletes the keys in order; a key without an entry counts as removed. The first other failure
// reports "The saved password was not removed" with the store's error and ends the job.
SecretJob remove_saved_secrets_job(Channel<JobResult>::Sender results, std::vector<std::string> keys);

}  // namespace mqtt::ui
