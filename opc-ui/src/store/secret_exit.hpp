#pragma once
// The secret worker's barrier at exit: every secret job queued before it has finished when it
// answers, and the wait is bounded.
#include <chrono>
#include <memory>

#include "store/saved_secrets.hpp"

namespace opc::ui {

inline constexpr std::chrono::seconds secret_drain_limit{3};

// Queues a job that only answers and waits for the answer, the job being dropped unrun, or
// the limit; true when it answered.
bool drain_secret_worker(const std::shared_ptr<SavedSecrets>& secrets,
                         std::chrono::steady_clock::duration limit = secret_drain_limit);

}  // namespace opc::ui
