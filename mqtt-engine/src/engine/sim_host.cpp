// Hosting the bench broker simulator on the engine thread: its start with the listeners it
// binds, the status task, the engine's side of the faults, and the stop in order.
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
constexpr std::string_view version_topic = "$SYS/broker/version";

void set_sim_status(MqttSharedState& shared, std::optional<MqttSimStatus> status) {
  shared.publish([&](MqttSharedModel& m) { m.sim_status = std::move(status); });
  wake_views(shared);
}

std::expected<asio::ip::tcp::acceptor, std::string> bind_listener(asio::io_context& io, const asio::ip::tcp::endpoint& at) {
  asio::ip::tcp::acceptor a(io);
  std::error_code ec;
  if (a.open(at.protocol(), ec); ec) return std::unexpected(ec.message());
  if (a.set_option(asio::socket_base::reuse_address(true), ec); ec) return std::unexpected(ec.message());
  if (a.bind(at, ec); ec) return std::unexpected(ec.message());
  if (a.listen(asio::socket_base::max_listen_connections, ec); ec) return std::unexpected(ec.message());
  return a;
}

// The host text resolved (numerically, or "localhost"), each address tried until one binds.
std::expected<asio::ip::tcp::acceptor, std::string> bind_host(asio::io_context& io, const std::string& host, std::uint16_t port) {
  asio::ip::tcp::resolver resolver(io);
  std::error_code ec;
  auto results = resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::passive, ec);
  if (ec || results.empty()) return std::unexpected(std::string("could not resolve to any address"));
  std::string last;
  for (const auto& r : results) {
    auto a = bind_listener(io, r.endpoint());
    if (a) return a;
    last = a.error();
  }
  return std::unexpected(last);
}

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
    last = now;
    set_sim_status(*shared, std::move(now));
  }
}

// Clears the broker-restart fault after the pause; holds the core to its end.
asio::awaitable<void> clear_restart_fault(std::shared_ptr<SimCore> core, std::uint64_t delay_ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(std::chrono::milliseconds(delay_ms));
  co_await timer.async_wait(as_tuple(asio::use_awaitable));
  std::lock_guard lock(core->faults_mutex);
  core->faults.erase(4);
}

bool is_loopback_name(std::string_view host) { return host == "::1" || host == "127.0.0.1" || host == "localhost"; }

}  // namespace

bool targets_simulator(const EngineState& e, const std::string& host, std::uint16_t port) {
  return e.sim && is_loopback_name(host) && sim_main_endpoint(*e.sim->core->broker).port() == port;
}

void stop_sim_handle(SimHandle& handle) {
  handle.core->stopping = true;
  for (auto& t : handle.tasks) t.abort();
  for (auto& t : take_sim_tasks(*handle.core->broker)) t.abort();
  close_sim_sessions(*handle.core->broker);
  handle.tasks.clear();
  handle.core.reset();
}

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
  stop_simulator(e);
  MqttSimOptions& o = c.options;
  auto fail = [&](const std::string& why) { push_log_line(*e.shared, std::nullopt, fmt::format("the simulator did not start: {}", why)); };
  std::error_code ec;
  const auto address = asio::ip::make_address(o.bind.host, ec);
  std::expected<asio::ip::tcp::acceptor, std::string> main =
      ec ? bind_host(e.io, o.bind.host, o.bind.port) : bind_listener(e.io, asio::ip::tcp::endpoint(address, o.bind.port));
  if (!main) {
    fail(main.error());
    co_return;
  }
  std::optional<asio::ip::tcp::acceptor> plain;
  if (o.tls) {
    auto extra = bind_host(e.io, "127.0.0.1", 0);
    if (!extra) {
      fail(extra.error());
      co_return;
    }
    plain.emplace(std::move(*extra));
  }
  const auto main_at = main->local_endpoint(ec);
  std::optional<asio::ip::tcp::endpoint> plain_at;
  if (plain) plain_at = plain->local_endpoint(ec);
  const std::uint64_t sys_interval = o.sys_interval_ms;
  const bool clients = o.clients;
  auto tls = o.tls;
  auto broker = make_sim_broker(e.io, std::move(c.options), main_at, plain_at);
  register_sim_task(*broker, spawn_sim_task(e.io, broker_accept_loop(broker, std::move(*main), tls)));
  if (plain) register_sim_task(*broker, spawn_sim_task(e.io, broker_accept_loop(broker, std::move(*plain), nullptr)));
  if (sys_interval != 0) {
    Publish version;
    version.topic = std::string(version_topic);
    const std::string text = fmt::format("korvel-sim {}", KORVEL_VERSION);
    version.payload.assign(text.begin(), text.end());
    version.retain = true;
    broker_sim_publish(*broker, std::move(version));
    register_sim_task(*broker, spawn_sim_task(e.io, sys_stats_task(broker)));
  }
  SimHandle handle{{}, std::make_shared<SimCore>(broker)};
  if (clients) {
    handle.tasks.push_back(spawn_sim_task(e.io, sim_edge_node_task(handle.core)));
    handle.tasks.push_back(spawn_sim_task(e.io, sim_json_publisher_task(handle.core, 1)));
    handle.tasks.push_back(spawn_sim_task(e.io, sim_json_publisher_task(handle.core, 2)));
  }
  MqttSimStatus first = sim_status_snapshot(*handle.core);
  set_sim_status(*e.shared, first);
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
      for (auto& [conn, s] : e.sessions)
        if (targets_simulator(e, s.host, s.port) && s.commands && !s.commands->closed()) s.commands->send(session_cmd::HoldAcks{c.enabled});
      break;
    case 4:
      if (c.enabled) spawn_sim_task(e.io, clear_restart_fault(core, sim_options(*core->broker).restart_delay_ms));
      break;
    default:
      break;
  }
  broker_sim_fault(*core, c.fault, c.enabled);
}

}  // namespace mqtt::engine
