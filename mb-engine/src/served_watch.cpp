/*
 * Holds back the wake of a pass when nothing was drawn since the last one and nothing changed
 * elsewhere; the next drawn() then delivers it, outside the lock.
 */
#include "mb/engine/served_watch.hpp"

#include <utility>

namespace mb::engine {

void ServedWatch::drawn() {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    drawn_ = true;
    wake = std::exchange(owed_, false);
  }
  if (wake && wake_) wake_();
}

bool ServedWatch::wakes_for_pass(bool changed_elsewhere) {
  std::lock_guard lock(mutex_);
  const bool wake = changed_elsewhere || drawn_;
  drawn_ = false;
  owed_ = !wake;
  return wake;
}

}  // namespace mb::engine
