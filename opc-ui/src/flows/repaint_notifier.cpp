/*
 * Holds a repaint callback that may be set later than the notifiers that ask for it; the first one
 * set stays.
 */
#include "module/repaint_cell.hpp"

namespace opc::ui {

void RepaintCell::fill(std::function<void()> repaint) {
  std::lock_guard lock(mutex_);
  if (!repaint_) repaint_ = std::move(repaint);
}

bool RepaintCell::filled() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(repaint_);
}

void RepaintCell::request() const {
  std::function<void()> repaint;
  {
    // Copied so the callback runs unlocked and may use the cell itself.
    std::lock_guard lock(mutex_);
    repaint = repaint_;
  }
  if (repaint) repaint();
}

std::function<void()> repaint_notifier(std::shared_ptr<RepaintCell> cell) {
  return [cell = std::move(cell)] { cell->request(); };
}

}  // namespace opc::ui
