#pragma once
// A wake-up for one waiting coroutine on the engine thread: notify() ends the current or the
// next wait. Engine thread only. Includes Asio: engine sources only.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace opc {

class Wakeup {
 public:
  explicit Wakeup(asio::any_io_executor executor) : timer_(std::move(executor)) {}
  // Returns at once when notified since the last wait; false when the waiter was cancelled.
  asio::awaitable<bool> wait() {
    if (!pending_) {
      timer_.expires_at(std::chrono::steady_clock::time_point::max());
      (void)co_await timer_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    pending_ = false;
    auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() == asio::cancellation_type::none;
  }
  void notify() {
    pending_ = true;
    timer_.cancel();
  }

 private:
  asio::steady_timer timer_;
  bool pending_ = false;
};

// Runs `work` on the blocking pool and gives its result on the caller's executor; nothing when
// the caller is cancelled first (the work still runs to its end).
template <class F>
asio::awaitable<std::optional<std::invoke_result_t<F>>> run_blocking(asio::thread_pool* pool, F work) {
  using R = std::invoke_result_t<F>;
  if (pool == nullptr) co_return work();
  struct Job {
    std::optional<R> result;
    std::optional<Wakeup> wake;
  };
  auto executor = co_await asio::this_coro::executor;
  auto job = std::make_shared<Job>();
  job->wake.emplace(executor);
  asio::post(*pool, [job, executor, work = std::move(work)]() mutable {
    auto result = work();
    asio::post(executor, [job, result = std::move(result)]() mutable {
      job->result = std::move(result);
      job->wake->notify();
    });
  });
  while (!job->result)
    if (!co_await job->wake->wait()) co_return std::nullopt;
  co_return std::move(job->result);
}

}  // namespace opc
