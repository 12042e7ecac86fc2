#pragma once
// The simulator as the engine hosts it: the core shared by the engine, the simulated clients
// and the status task; the abortable tasks; and the broker's entry points, which the broker
// defines and the hosting calls.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "mqtt/engine/sim.hpp"
#include "mqtt/packet.hpp"
#include "sim/broker/lifecycle.hpp"
#include "sim/switch.hpp"

namespace mqtt::engine {

// A spawned task that can be aborted: the signal bound at its spawn, and whether it ended.
struct SimTask {
  struct Control {
    asio::cancellation_signal abort;
    bool ended = false;
  };
  std::shared_ptr<Control> control = std::make_shared<Control>();
  void abort() const {
    if (!control->ended) control->abort.emit(asio::cancellation_type::terminal);
  }
  bool ended() const { return control->ended; }
};

namespace detail {
// The task's frame marks the task ended also when it is destroyed unfinished (the io_context's
// end), so that no later abort reaches a slot of a freed frame.
inline asio::awaitable<void> marked_sim_task(std::shared_ptr<SimTask::Control> control, asio::awaitable<void> task) {
  struct Mark {
    SimTask::Control& c;
    ~Mark() { c.ended = true; }
  } mark{*control};
  co_await std::move(task);
}
}  // namespace detail

// `where` is an io_context or an executor.
template <class Where>
SimTask spawn_sim_task(Where&& where, asio::awaitable<void> task) {
  SimTask t;
  asio::co_spawn(std::forward<Where>(where), detail::marked_sim_task(t.control, std::move(task)),
                 asio::bind_cancellation_slot(t.control->abort.slot(), [c = t.control](std::exception_ptr) { c->ended = true; }));
  return t;
}

struct SimBroker;  // the broker's own state, reference-counted

// The engine's handle on a running simulator. The kill switch and the fault set are the
// broker's shared record's, which the simulated clients read.
struct SimCore {
  explicit SimCore(std::shared_ptr<SimBroker> b);
  ~SimCore() { stop_signal.close(); }
  std::shared_ptr<SimBroker> broker;
  sim::SimShared& shared;
  sim::SimSwitch& stop_signal;
  std::mutex& faults_mutex;
  std::set<std::uint8_t>& faults;
  bool stopping = false;
};

// Entry points of the broker. `plain` is the extra listener's bound address beside a TLS one.
std::shared_ptr<SimBroker> make_sim_broker(asio::io_context& io, MqttSimOptions options, asio::ip::tcp::endpoint main,
                                           std::optional<asio::ip::tcp::endpoint> plain);
// Drops the handles of ended tasks and keeps `task`; stopping aborts every one kept.
void register_sim_task(SimBroker& broker, SimTask task);
std::vector<SimTask> take_sim_tasks(SimBroker& broker);
// Asks every connected client session to close and wakes its connection task.
void close_sim_sessions(SimBroker& broker);
// Accepts connections (TLS first when `tls` is given) and serves each until aborted.
asio::awaitable<void> broker_accept_loop(std::shared_ptr<SimBroker> broker, asio::ip::tcp::acceptor listener,
                                         std::shared_ptr<asio::ssl::context> tls);
// Routes a message as a client's PUBLISH is routed.
void broker_sim_publish(SimBroker& broker, Publish message);
// Publishes the broker statistics every sys_interval_ms until aborted.
asio::awaitable<void> sys_stats_task(std::shared_ptr<SimBroker> broker);
asio::awaitable<void> sim_edge_node_task(std::shared_ptr<SimCore> core);
asio::awaitable<void> sim_json_publisher_task(std::shared_ptr<SimCore> core, int number);
MqttSimStatus sim_status_snapshot(SimCore& core);
// The broker's part of switching a fault (the retained storm, the restart); the hosting has
// already changed the fault set and done the engine's part.
void broker_sim_fault(SimCore& core, std::uint8_t fault, bool enabled);
// The main listener's bound address.
asio::ip::tcp::endpoint sim_main_endpoint(const SimBroker& broker);
const MqttSimOptions& sim_options(const SimBroker& broker);

}  // namespace mqtt::engine
