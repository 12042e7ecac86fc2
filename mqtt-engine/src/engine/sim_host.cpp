// Hosting the bench broker simulator on the engine thread: the broker's own start, the status
// task, the engine's side of the faults, and the stop.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>

#include "engine/engine_state.hpp"
#include "shared/wake.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;
using namespace std::chrono_literals;

namespace {

constexpr auto status_period = 250ms;

// Publishes first and wakes the views second, so a view that wakes finds the new status already in
// the model. An empty optional takes the status away, as stop_simulator does.
void set_sim_status(MqttSharedState& shared, std::optional<MqttSimStatus> status) {
  shared.publish([&](MqttSharedModel& m) { m.sim_status = std::move(status); });
  wake_views(shared);
}

// Holds the core weakly while it sleeps, so a stopped simulator is not kept alive by its status
// task. It ends when its wait is aborted, when the core is gone or when `stopping` is set. `last`
// starts as the snapshot that the start handler has already published, so the first tick publishes
// a change and not a repeat.
asio::awaitable<void> status_task(std::weak_ptr<SimCore> weak, std::shared_ptr<MqttSharedState> shared, MqttSimStatus last) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(status_period);
    auto [ec] = co_await timer.async_wait(as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) co_return;
    auto core = weak.lock();
    if (!core || core->stopping) co_return;
    MqttSimStatus now = sim_status_snapshot(*core);
    if (now == last) continue;
    // The drop counters are running totals: going from 10 to 13 logs 3 dropped and 13 in all.
    if (now.queue_drops > last.queue_drops)
      push_log_line(*shared, std::nullopt,
                    fmt::format("the simulator dropped {} queued messages, the oldest first, to keep its queue limits "
                                "({} bytes queued, {} dropped in all)",
                                now.queue_drops - last.queue_drops, now.queued_bytes, now.queue_drops));
    if (now.session_drops > last.session_drops)
      push_log_line(*shared, std::nullopt,
                    fmt::format("the simulator ended {} sessions that were away, the oldest first, to keep its "
                                "session limit ({} ended in all)",
                                now.session_drops - last.session_drops, now.session_drops));
    // Copied before the next line moves `now` away.
    last = now;
    set_sim_status(*shared, std::move(now));
  }
}

// Clears the broker-restart fault after the pause; holds the core to its end.
asio::awaitable<void> clear_restart_fault(std::shared_ptr<SimCore> core, std::uint64_t delay_ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(std::chrono::milliseconds(delay_ms));
  co_await timer.async_wait(as_tuple(asio::use_awaitable));
  // Taken after the wait, so the mutex is not held while the coroutine is suspended.
  std::lock_guard lock(core->faults_mutex);
  core->faults.erase(4);
}

bool is_loopback_name(std::string_view host) { return host == "::1" || host == "127.0.0.1" || host == "localhost"; }

}  // namespace

bool targets_simulator(const EngineState& e, const std::string& host, std::uint16_t port) {
  return e.sim && is_loopback_name(host) && sim_main_port(*e.sim->core) == port;
}

// `stopping` is set before the broker stops, so a status task that wakes in between gives up. The
// reset drops just this handle's reference; a waiting clear_restart_fault may hold the core
// longer.
void stop_sim_handle(SimHandle& handle) {
  handle.core->stopping = true;
  sim::stop_broker(handle.core->shared);
  handle.core.reset();
}

// May be called with no simulator running. The status task is aborted before the status is
// cleared, so that it does not publish an old snapshot over the empty one.
void stop_simulator(EngineState& e) {
  if (e.sim_status_task) {
    e.sim_status_task->abort();
    e.sim_status_task.reset();
  }
  if (auto handle = std::exchange(e.sim, std::nullopt)) {
    stop_sim_handle(*handle);
    set_sim_status(*e.shared, std::nullopt);
  }
  e.slow_consumer = false;
}

asio::awaitable<void> handle(EngineState& e, cmd::StartSimulator& c) {
  // A running simulator is stopped before the new one is tried, so a failed start leaves none
  // running.
  stop_simulator(e);
  auto started = sim::start_broker(e.io, std::move(c.options));
  if (!started) {
    push_log_line(*e.shared, std::nullopt, fmt::format("the simulator did not start: {}", started.error()));
    co_return;
  }
  SimHandle handle{std::make_shared<SimCore>(std::move(*started))};
  MqttSimStatus first = sim_status_snapshot(*handle.core);
  set_sim_status(*e.shared, first);
  // The task turns the shared pointer into a weak one; the handle moved into `e.sim` on the next
  // line is what keeps the core alive.
  e.sim_status_task = spawn_sim_task(e.io, status_task(handle.core, e.shared, std::move(first)));
  e.sim = std::move(handle);
}

asio::awaitable<void> handle(EngineState& e, cmd::StopSimulator&) {
  stop_simulator(e);
  co_return;
}

asio::awaitable<void> handle(EngineState& e, cmd::SetSimFault& c) {
  if (!e.sim) {
    push_log_line(*e.shared, std::nullopt, "the simulator is not running");
    co_return;
  }
  std::shared_ptr<SimCore> core = e.sim->core;
  {
    // The lock covers the change to the set alone and is released before the signal, the sessions
    // and the broker are told.
    std::lock_guard lock(core->faults_mutex);
    if (c.enabled)
      core->faults.insert(c.fault);
    else
      core->faults.erase(c.fault);
  }
  switch (c.fault) {
    case 1:
      core->stop_signal.set(c.enabled);
      break;
    case 3:
      e.slow_consumer = c.enabled;
      // Sessions already open on the simulator are told one by one; those to other brokers, or
      // with a closed command channel, are passed over.
      for (auto& [conn, s] : e.sessions)
        if (targets_simulator(e, s.host, s.port) && s.commands && !s.commands->closed()) s.commands->send(session_cmd::HoldAcks{c.enabled});
      break;
    case 4:
      // Switching this fault on also schedules its removal after the restart delay; switching it
      // off starts no timer.
      if (c.enabled) spawn_sim_task(e.io, clear_restart_fault(core, sim_options(*core).restart_delay_ms));
      break;
    default:
      break;
  }
  broker_sim_fault(*core, c.fault, c.enabled);
}

}  // namespace mqtt::engine
