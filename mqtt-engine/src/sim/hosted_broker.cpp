// The bench broker behind the engine's hosting: the hosting binds the listeners, and these
// entry points run the broker's accept loops, routing, $SYS statistics, status and faults
// over them.
#include <asio/experimental/as_tuple.hpp>

#include "sim/broker/connection.hpp"
#include "sim/broker/lifecycle.hpp"
#include "sim/broker/status.hpp"
#include "sim/edge_node.hpp"
#include "sim/json_publishers.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;

struct SimBroker {
  SimBroker(asio::io_context& io_, std::shared_ptr<sim::SimShared> s, asio::ip::tcp::endpoint m)
      : io(io_), shared(std::move(s)), main(m) {}
  asio::io_context& io;
  std::shared_ptr<sim::SimShared> shared;
  const asio::ip::tcp::endpoint main;
  std::mutex tasks_mutex;
  std::vector<SimTask> tasks;
  std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> listeners;
};

std::shared_ptr<SimBroker> make_sim_broker(asio::io_context& io, MqttSimOptions options, asio::ip::tcp::endpoint main,
                                           std::optional<asio::ip::tcp::endpoint> plain) {
  const std::uint16_t plain_port = plain ? plain->port() : main.port();
  auto shared = sim::make_broker(std::move(options), main.address().to_string(), main.port(), plain_port);
  return std::make_shared<SimBroker>(io, std::move(shared), main);
}

void register_sim_task(SimBroker& broker, SimTask task) {
  std::lock_guard lock(broker.tasks_mutex);
  std::erase_if(broker.tasks, [](const SimTask& t) { return t.ended(); });
  broker.tasks.push_back(std::move(task));
}

std::vector<SimTask> take_sim_tasks(SimBroker& broker) {
  std::lock_guard lock(broker.tasks_mutex);
  return std::exchange(broker.tasks, {});
}

void close_sim_sessions(SimBroker& broker) {
  std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> listeners;
  {
    std::lock_guard lock(broker.tasks_mutex);
    listeners = std::exchange(broker.listeners, {});
  }
  for (auto& l : listeners) {
    std::error_code ignored;
    l->close(ignored);
  }
  sim::stop_broker(*broker.shared);
}

asio::awaitable<void> broker_accept_loop(std::shared_ptr<SimBroker> broker, asio::ip::tcp::acceptor listener,
                                         std::shared_ptr<asio::ssl::context> tls) {
  auto shared_listener = std::make_shared<asio::ip::tcp::acceptor>(std::move(listener));
  {
    std::lock_guard lock(broker->tasks_mutex);
    broker->listeners.push_back(shared_listener);
  }
  std::weak_ptr<sim::BrokerState> state = broker->shared->broker;
  broker.reset();
  co_await sim::broker_accept_loop(std::move(shared_listener), std::move(state), std::move(tls));
}

void broker_sim_publish(SimBroker& broker, Publish message) {
  sim::RoutedMessage m;
  m.topic = std::move(message.topic);
  m.payload = std::move(message.payload);
  m.properties = std::move(message.props);
  m.retain = message.retain;
  m.qos = static_cast<std::uint8_t>(message.qos);
  sim::broker_sim_publish(*broker.shared->broker, std::move(m));
}

asio::awaitable<void> sys_stats_task(std::shared_ptr<SimBroker> broker) {
  const std::weak_ptr<sim::BrokerState> weak = broker->shared->broker;
  const auto period = std::chrono::milliseconds(broker->shared->broker->options.sys_interval_ms);
  broker.reset();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The first statistics come one period after the start, each later set one period after the
  // one before.
  for (;;) {
    timer.expires_after(period);
    auto [ec] = co_await timer.async_wait(as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) co_return;
    auto state = weak.lock();
    if (!state) co_return;
    sim::publish_sys_stats(*state);
  }
}

SimCore::SimCore(std::shared_ptr<SimBroker> b)
    : broker(std::move(b)),
      shared(*broker->shared),
      stop_signal(shared.kill_switch),
      faults_mutex(shared.fault_lock),
      faults(shared.faults) {}

// The simulated clients hold the broker's shared record, not the engine's handle.
asio::awaitable<void> sim_edge_node_task(std::shared_ptr<SimCore> core) {
  auto shared = core->broker->shared;
  core.reset();
  co_await sim::edge_node_task(std::move(shared));
}

asio::awaitable<void> sim_json_publisher_task(std::shared_ptr<SimCore> core, int number) {
  auto shared = core->broker->shared;
  core.reset();
  co_await sim::json_publisher_task(std::move(shared), static_cast<std::uint8_t>(number));
}

MqttSimStatus sim_status_snapshot(SimCore& core) { return sim::sim_status_snapshot(core.shared); }

void broker_sim_fault(SimCore& core, std::uint8_t fault, bool enabled) {
  sim::SimShared& shared = *core.broker->shared;
  switch (fault) {
    case 2: sim::retained_storm(*shared.broker, enabled); break;
    case 4:
      if (enabled) sim::broker_restart(*shared.broker);
      break;
    default: break;
  }
}

asio::ip::tcp::endpoint sim_main_endpoint(const SimBroker& broker) { return broker.main; }
const MqttSimOptions& sim_options(const SimBroker& broker) { return broker.shared->broker->options; }

}  // namespace mqtt::engine
