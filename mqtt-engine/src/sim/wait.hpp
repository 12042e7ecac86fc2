#pragma once
// The one wait of a simulated client's task: a timer that runs to its deadline or is cut
// short by whatever the task also waits for (a queue, the kill switch).
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <chrono>
#include <functional>

#include "korv/channel.hpp"
#include "sim/switch.hpp"

namespace mqtt::engine::sim {

using SimClock = std::chrono::steady_clock;

// Sleeps until `deadline` or a wake-up; false when the task itself was cancelled.
inline asio::awaitable<bool> sleep_until(asio::steady_timer& timer, SimClock::time_point deadline) {
  timer.expires_at(deadline);
  (void)co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  const auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() == asio::cancellation_type::none;
}

inline asio::awaitable<bool> sleep_for(asio::steady_timer& timer, std::chrono::milliseconds d) {
  co_return co_await sleep_until(timer, SimClock::now() + d);
}

// While it lives, a change of the switch or an arrival on the queue cuts the timer's wait short.
class WakeOn {
 public:
  explicit WakeOn(asio::steady_timer& timer) : timer_(timer) {}
  WakeOn(const WakeOn&) = delete;
  ~WakeOn() {
    if (switch_) switch_->remove_waiter(id_);
    if (clear_) clear_();
  }
  void watch(SimSwitch& s) {
    switch_ = &s;
    id_ = s.add_waiter([t = &timer_] { t->cancel(); });
  }
  template <class T>
  void watch(typename korv::Channel<T>::Receiver& r) {
    r.set_wake([t = &timer_] { t->cancel(); });
    clear_ = [&r] { r.set_wake(nullptr); };
  }

 private:
  asio::steady_timer& timer_;
  SimSwitch* switch_ = nullptr;
  std::uint64_t id_ = 0;
  std::function<void()> clear_;
};

}  // namespace mqtt::engine::sim

namespace mqtt::engine::sim {

// The order in which a task looks at its ready events, drawn from a generator of its own so
// that no event starves the others.
class ReadyOrder {
 public:
  explicit ReadyOrder(std::uint64_t seed) : s_(seed | 1) {}
  // A number in [0, n).
  std::size_t pick(std::size_t n) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<std::size_t>(s_ % n);
  }

 private:
  std::uint64_t s_;
};

}  // namespace mqtt::engine::sim
