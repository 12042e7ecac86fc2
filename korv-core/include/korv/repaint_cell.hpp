#pragma once
// RepaintCell and its notifier: engines, workers and jobs ask for a frame through the notifier
// from any thread; until the cell is filled (the front end's first frame), requests are dropped.
//
// Usage:
//   auto cell = std::make_shared<korv::RepaintCell>();        // the front end owns it
//   start_engine(korv::repaint_notifier(cell));              // any thread may call it
//   cell->fill([gui = &gui] { gui->request_repaint(); });    // in the first update
//   cell->clear();                                           // before the GUI context goes
//
//   The repaint is called under the cell's lock, so once `clear` has returned no request is
//   running it and none will. The notifier holds the cell weakly: once the cell is gone, a call
//   does nothing.
#include <functional>
#include <memory>
#include <mutex>

namespace korv {

class RepaintCell {
 public:
  // Fills an empty cell; a fill of a filled cell is ignored.
  void fill(std::function<void()> repaint);
  bool filled() const;
  // Calls the repaint; nothing while the cell is empty. Any thread.
  void request() const;
  // Empties the cell and waits for a request in progress.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::function<void()> repaint_;
};

// A callable, for any thread, that asks the cell for a repaint while the cell lives.
std::function<void()> repaint_notifier(const std::shared_ptr<RepaintCell>& cell);

}  // namespace korv
