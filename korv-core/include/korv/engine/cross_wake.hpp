#pragma once
// cross_wake: a wake-up that another thread gives to a task on an engine's runtime.
//
// Usage (on the runtime's thread, where the task and what it owns live):
//   auto wake = std::make_shared<Wakeup>(executor);
//   stop->set_waker(korv::cross_wake(executor, [weak = std::weak_ptr<Wakeup>(wake)] {
//     if (auto w = weak.lock()) w->signal();
//   }));
//
//   The callable it returns may be called from any thread, any number of times, also after the
//   task and its runtime have ended. It only posts `wake` to the executor, through a gate the
//   runtime's execution context owns and shuts when it shuts down: a signal that comes too late
//   does nothing. CrossPost is the same gate for a handler made on the other thread. `wake`
//   itself runs on the runtime's thread only, so the caller never holds the task's objects and
//   is never the one that destroys them; the closure must hold nothing but what any thread may
//   drop (weak pointers, plain values).
//
// Asio is in this header: include it only in the engine's own sources.
#include <asio/any_io_executor.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace korv {

namespace detail {

// Open while the execution context runs; shut at its shutdown, before its scheduler drops the
// queued work. A post under the gate's lock therefore always finds the context alive.
class CrossWakeGate {
 public:
  template <class F>
  void post(const asio::any_io_executor& executor, F&& handler) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    asio::post(executor, std::forward<F>(handler));
  }
  void shut() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// The gate as a service of the execution context: services added after the context's scheduler
// shut down before it.
class CrossWakeService : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;
  explicit CrossWakeService(asio::execution_context& context)
      : asio::execution_context::service(context), gate_(std::make_shared<CrossWakeGate>()) {}
  std::shared_ptr<CrossWakeGate> gate() const { return gate_; }

 private:
  void shutdown() override { gate_->shut(); }
  std::shared_ptr<CrossWakeGate> gate_;
};

}  // namespace detail

// Posts handlers to one executor from any thread while its execution context runs; made on the
// executor's thread (or before its runtime runs). A handler must hold only what any thread may
// drop: one posted too late is dropped unrun, on the posting thread.
class CrossPost {
 public:
  explicit CrossPost(const asio::any_io_executor& executor)
      : gate_(asio::use_service<detail::CrossWakeService>(asio::query(executor, asio::execution::context)).gate()),
        // Untracked: dropping the copy on another thread after the runtime ended touches nothing.
        executor_(asio::prefer(executor, asio::execution::outstanding_work.untracked)) {}

  template <class F>
  void operator()(F&& handler) const {
    gate_->post(executor_, std::forward<F>(handler));
  }

 private:
  std::shared_ptr<detail::CrossWakeGate> gate_;
  asio::any_io_executor executor_;
};

// A signal for other threads that runs `wake` on the executor.
inline std::function<void()> cross_wake(const asio::any_io_executor& executor, std::function<void()> wake) {
  auto shared = std::make_shared<const std::function<void()>>(std::move(wake));
  return [post = CrossPost(executor), shared = std::move(shared)] {
    post([shared] { (*shared)(); });
  };
}

}  // namespace korv
