#pragma once
// ChangeSignal: the coalescing wake-up that tells an engine's repaint task the shared model changed.
//
// Usage:
//   Every publication calls `notify()` (SharedState does it after its write lock is released).
//   The first notify after a `take()` sets the pending mark and calls the installed wake-up; the
//   ones after it, until the repaint task takes the mark, only find it set and return at once. So
//   a burst of publications costs one wake-up, and a wake-up with nobody waiting is kept as the
//   pending mark for the next wait.
//
//   The repaint task (korv/engine/repaint_task.hpp) installs the wake-up, takes the mark, calls the
//   front end's repaint notifier and then sleeps for its window before it looks again, so the
//   notifier is called at most once per window (the window is each engine's own setting).
//
// This header has no Asio in it: views include it through the shared state.
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace korv {

class ChangeSignal {
 public:
  // Any thread.
  void notify() {
    // A mark already set has not been taken yet: the wake-up it caused covers this change too.
    if (pending_.exchange(true)) return;
    std::lock_guard lock(mutex_);
    if (wake_) wake_();
  }

  // Takes the pending mark: true when some change was signalled since the last take.
  bool take() { return pending_.exchange(false); }

  // Installs the call that wakes the repaint task (nullptr removes it). It runs on the notifying
  // thread under the signal's lock: short, and never notifying again.
  void set_wake(std::function<void()> wake) {
    std::function<void()> old;
    std::lock_guard lock(mutex_);
    old.swap(wake_);
    wake_ = std::move(wake);
  }

 private:
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace korv
