// The value generator task: one generation step every 50 ms while a client is connected, and
// the tick loop it shares with the alarm task.
#include "korv/log.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

// Calls `step` on a fixed time grid while clients are connected and sleeps while there are none,
// until a stop is requested. A change in the client count and the stop both signal the same
// wakeup, so either one ends a sleep early, and the loop checks the stop after each wait. `step`
// runs inline and delays the loop for as long as it takes; its flag is true for the first step
// after a wait for clients.
asio::awaitable<void> tick_while_clients(std::shared_ptr<FrontState> front, std::shared_ptr<ua::server::StopSource> stop,
                                         std::chrono::milliseconds period, std::function<void(bool first)> step) {
  using clock_type = std::chrono::steady_clock;
  auto executor = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Wakeup>(executor);
  WatchWake<std::uint64_t> on_count(front->client_count, wake);
  wake_on_stop(*stop, wake);
  bool first = false;
  auto next = clock_type::now();
  while (!stop->stop_requested()) {
    if (front->client_count.get() == 0) {
      while (front->client_count.get() == 0 && !front->client_count.closed() && !stop->stop_requested())
        co_await wake->wait_until(clock_type::time_point::max());
      if (stop->stop_requested()) break;
      // Starts a new grid at once, so the idle time is not counted as missed ticks.
      next = clock_type::now();
      first = true;
    }
    while (clock_type::now() < next && !stop->stop_requested()) co_await wake->wait_until(next);
    if (stop->stop_requested()) break;
    step(first);
    first = false;
    // Missed ticks are skipped: the next one falls on the same grid.
    const auto now = clock_type::now();
    next += period;
    // With a period of 50 ms, `next` at 150 and `now` at 270, the 120 ms of delay give 2 + 1
    // periods, so the next tick is at 300.
    if (next <= now) next += ((now - next) / period + 1) * period;
  }
}

asio::awaitable<void> run_value_generator(std::shared_ptr<PlantNodeManager> plant, std::shared_ptr<FrontState> front,
                                          std::shared_ptr<ua::server::StopSource> stop,
                                          std::shared_ptr<SimClock> clock) {
  // The lambda holds shared ownership of the plant and the clock, so both outlive the ticking.
  auto step = [plant, clock](bool first) {
    sim_generate_values(plant->model(), plant->address_space(), plant->notifier(), clock->wall_ms(), first);
  };
  auto ticking = tick_while_clients(std::move(front), std::move(stop), std::chrono::milliseconds(50), step);
  co_await std::move(ticking);
  korv::log_debug("opc_engine::sim", "simulator generator stopped");
}

}  // namespace opc::sim
