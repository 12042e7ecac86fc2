/*
 * Keeps the latest reading position under a mutex, so stage, done and total come from one report.
 */
#include "korv/yaml/progress.hpp"

namespace korv::yaml {

void ReadProgress::reached(Stage stage, std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  seen_ = Seen{stage, done, total};
}

ReadProgress::Seen ReadProgress::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace korv::yaml
