#pragma once
// RepaintTask: the engine's task that turns change signals into calls of the front end's repaint
// notifier, at most one per window.
//
// Usage (on the engine thread, with the io_context it runs):
//   auto repaint = korv::RepaintTask::start(io, std::shared_ptr<korv::ChangeSignal>(shared, &shared->change),
//                                           std::chrono::milliseconds(16), notifier);
//   ...
//   repaint->stop();   // before the engine's main coroutine returns
//
//   The task waits for the signal's pending mark, takes it, calls the notifier on the engine
//   thread, then sleeps for the window before it looks again. Changes during the sleep leave one
//   pending mark and wake nothing, so a burst of publications gives one call at once and one at
//   the end of the window. The notifier only asks the front end for a frame (it must not block). `stop` removes
//   the signal's wake-up and ends the task at its next turn; a stopped task never calls again.
//
// Asio is in this header: include it only in the engine's own sources.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "korv/engine/change_signal.hpp"

namespace korv {

class RepaintTask : public std::enable_shared_from_this<RepaintTask> {
 public:
  static std::shared_ptr<RepaintTask> start(asio::io_context& io, std::shared_ptr<ChangeSignal> signal,
                                            std::chrono::milliseconds window, std::function<void()> notifier) {
    auto task = std::shared_ptr<RepaintTask>(new RepaintTask(io, std::move(signal), window, std::move(notifier)));
    std::weak_ptr<RepaintTask> weak = task;
    task->signal_->set_wake([&io, weak] {
      // While the task sleeps out its window the mark waits for it: only a task waiting for the
      // signal is woken, so a busy engine posts nothing to the task's thread between windows.
      auto t = weak.lock();
      if (!t || !t->waiting_.exchange(false)) return;
      if (io.get_executor().running_in_this_thread()) {
        t->signal_timer_.cancel();
        return;
      }
      asio::post(io, [weak] {
        if (auto t = weak.lock()) t->signal_timer_.cancel();
      });
    });
    asio::co_spawn(io, run(task), asio::detached);
    return task;
  }

  // Engine thread. Removes the wake-up and ends the task; the notifier is not called again.
  void stop() {
    if (stopping_) return;
    stopping_ = true;
    signal_->set_wake(nullptr);
    signal_timer_.cancel();
    sleep_timer_.cancel();
  }

 private:
  RepaintTask(asio::io_context& io, std::shared_ptr<ChangeSignal> signal, std::chrono::milliseconds window,
              std::function<void()> notifier)
      : signal_(std::move(signal)),
        window_(window),
        notifier_(std::move(notifier)),
        signal_timer_(io),
        sleep_timer_(io) {}

  static asio::awaitable<void> run(std::shared_ptr<RepaintTask> self) {
    co_await asio::this_coro::throw_if_cancelled(false);
    using asio::experimental::as_tuple;
    for (;;) {
      for (;;) {
        // Marked waiting before the mark is looked at: a change after the look finds the mark
        // set and wakes the task.
        self->waiting_.store(true);
        if (self->signal_->take()) break;
        if (self->stopping_) co_return;
        self->signal_timer_.expires_at(std::chrono::steady_clock::time_point::max());
        (void)co_await self->signal_timer_.async_wait(as_tuple(asio::use_awaitable));
        if (self->stopping_) co_return;
      }
      self->waiting_.store(false);
      if (self->stopping_) co_return;
      if (self->notifier_) self->notifier_();
      self->sleep_timer_.expires_after(self->window_);
      (void)co_await self->sleep_timer_.async_wait(as_tuple(asio::use_awaitable));
      if (self->stopping_) co_return;
    }
  }

  std::shared_ptr<ChangeSignal> signal_;
  std::chrono::milliseconds window_;
  std::function<void()> notifier_;
  asio::steady_timer signal_timer_;
  asio::steady_timer sleep_timer_;
  bool stopping_ = false;  // engine thread only
  std::atomic<bool> waiting_{false};  // the task waits for the signal (set by it, cleared by a wake)
};

}  // namespace korv
