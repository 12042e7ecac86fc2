/*
 * Holds one repaint callback behind a mutex and makes notifiers that reach it through a weak
 * pointer.
 */
#include "korv/repaint_cell.hpp"

namespace korv {

void RepaintCell::fill(std::function<void()> repaint) {
  std::lock_guard lock(mutex_);
  // The first callback stays until clear(); later fills are ignored.
  if (!repaint_) repaint_ = std::move(repaint);
}

bool RepaintCell::filled() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(repaint_);
}

void RepaintCell::request() const {
  std::lock_guard lock(mutex_);
  // Runs with mutex_ held, so clear() on another thread waits for it.
  if (repaint_) repaint_();
}

void RepaintCell::clear() {
  std::lock_guard lock(mutex_);
  repaint_ = nullptr;
}

std::function<void()> repaint_notifier(const std::shared_ptr<RepaintCell>& cell) {
  return [weak = std::weak_ptr<RepaintCell>(cell)] {
    if (const auto held = weak.lock()) held->request();
  };
}

}  // namespace korv
