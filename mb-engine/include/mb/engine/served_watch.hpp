#pragma once
// ServedWatch: whether a view shows a simulator's served requests, so that an outside poller's
// requests wake the front end only while some view draws them.
//
// Usage:
//   The simulator's publisher, after a pass published (quietly) what its requests changed:
//     if (watch.wakes_for_pass(changed_beyond_requests)) shared.change.notify();
//   A view that draws the requests (the simulator tab, the connection's traffic) calls, in each
//   frame that draws them, while it holds the shared state's read lock:
//     watch.drawn();
//
//   A frame that drew the requests lets the next pass wake the front end; the frame that wake
//   brings draws them again while the view is still shown, and so lets the pass after it wake
//   too. Once no view draws them, one more pass wakes (for the frame that dropped the view) and
//   the ones after it are quiet. A quiet pass is owed: the next `drawn` wakes the front end
//   once, so a pass published between a frame's reading and its `drawn` is drawn as well.
//   A pass that changed more than the requests (values, the simulator's state) always wakes.
//
//   Any thread; the watch's lock is taken for a few stores only, and the wake-up is called
//   outside it. The wake-up must not block (the change signal's `notify`).
#include <functional>
#include <mutex>

namespace mb::engine {

class ServedWatch {
 public:
  ServedWatch() = default;
  explicit ServedWatch(std::function<void()> wake) : wake_(std::move(wake)) {}
  ServedWatch(const ServedWatch&) = delete;
  ServedWatch& operator=(const ServedWatch&) = delete;

  // A view drew the served requests in this frame (GUI thread, under the read lock).
  void drawn();
  // A publisher's pass: true when it is to wake the front end, either for `changed_elsewhere`
  // or because a frame drew the requests since the last pass that woke.
  bool wakes_for_pass(bool changed_elsewhere);

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  bool drawn_ = false;  // a frame drew the requests since the last waking pass
  bool owed_ = false;   // a pass was quiet since then
};

}  // namespace mb::engine
