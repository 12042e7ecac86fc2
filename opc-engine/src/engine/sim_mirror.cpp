// mirror_simulator_status: the attached simulator's status copied into the shared state.
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/engine.hpp"

namespace opc {

// Each round copies the simulator's status into the model, then sleeps until the status changes,
// its watch closes or the task is cancelled. The listener may be called on another thread, so it
// only posts to the engine's executor, where the pending flag and the timer pointer are used
// without a lock. Changes that come close together are merged into one write, which reads the
// latest status.
asio::awaitable<void> mirror_simulator_status(std::shared_ptr<EngineShared> shared, std::shared_ptr<SimControl> control) {
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<Watch<SimStatus>> status = control->status;
  asio::steady_timer timer(executor);
  struct Wake {
    bool pending = false;
    asio::steady_timer* timer = nullptr;
  };
  auto wake = std::make_shared<Wake>();
  const int listener = status->subscribe([wake, executor] {
    asio::post(executor, [wake] {
      wake->pending = true;
      if (wake->timer) wake->timer->cancel();
    });
  });
  // The destructor takes the listener off on every way out, cancellation included, and its own
  // reference keeps the watch alive until then.
  struct Unsubscribe {
    std::shared_ptr<Watch<SimStatus>> status;
    int id;
    ~Unsubscribe() { status->unsubscribe(id); }
  } unsubscribe{status, listener};
  std::weak_ptr<SimControl> weak = control;
  const std::string url = control->url;
  std::shared_ptr<FaultSet> faults = control->faults;
  control.reset();  // the engine's own reference keeps the simulator; the mirror only watches

  for (;;) {
    shared->write([&](EngineModel& m, std::uint64_t) {
      SimulatorStatus s;
      SimStatus bench = status->get();
      s.url = url;
      s.message = bench.last_error;
      s.restarts = bench.restarts;
      s.faults = static_cast<std::uint16_t>(faults->bits.load() & sim_fault_mask);
      std::uint64_t generation = 0;
      // With the simulator gone the generation stays 0, and as nothing is below 0 in this unsigned
      // comparison, no restart shows as pending.
      if (auto c = weak.lock()) generation = c->fault_generation.load();
      // A restart is pending while the simulator has not caught up with the fault switches:
      // applied 2 against generation 3 is pending, 3 against 3 is not.
      s.restart_pending = bench.applied_switch < generation && !bench.stopped;
      m.simulator_status = std::move(s);
    });
    while (!wake->pending) {
      // Looked at only when no change is pending, so a change already flagged is still copied
      // before the mirror ends.
      if (status->closed()) co_return;
      timer.expires_at(std::chrono::steady_clock::time_point::max());
      wake->timer = &timer;
      co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      wake->timer = nullptr;
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
    // Cleared before the next copy, so a change posted after that copy sets the flag again and
    // brings another round.
    wake->pending = false;
  }
}

}  // namespace opc
