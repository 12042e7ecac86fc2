#pragma once
// The repaint cell and its notifier: engines, workers and jobs ask for a frame through the
// notifier from any thread; until the first frame fills the cell, requests are dropped.
#include <functional>
#include <memory>
#include <mutex>

namespace opc::ui {

class RepaintCell {
 public:
  // Fills the cell once; later fills are ignored.
  void fill(std::function<void()> repaint);
  bool filled() const;
  void request() const;

 private:
  mutable std::mutex mutex_;
  std::function<void()> repaint_;
};

// A callable that holds the cell and asks it for a repaint.
std::function<void()> repaint_notifier(std::shared_ptr<RepaintCell> cell);

}  // namespace opc::ui
