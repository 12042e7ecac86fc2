#pragma once
// The simulator as the engine hosts it: the core shared by the engine and the status task,
// the abortable tasks, and what the hosting asks of the running broker.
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

// The engine's handle on a running simulator. The kill switch and the fault set are the
// broker's shared record's, which the simulated clients read.
struct SimCore {
  explicit SimCore(std::shared_ptr<sim::SimShared> s);
  ~SimCore() { stop_signal.close(); }
  std::shared_ptr<sim::SimShared> owner;
  sim::SimShared& shared;
  sim::SimSwitch& stop_signal;
  std::mutex& faults_mutex;
  std::set<std::uint8_t>& faults;
  bool stopping = false;
};

MqttSimStatus sim_status_snapshot(SimCore& core);
// The broker's part of switching a fault (the retained storm, the restart); the hosting has
// already changed the fault set and done the engine's part.
void broker_sim_fault(SimCore& core, std::uint8_t fault, bool enabled);
// The main listener's port.
std::uint16_t sim_main_port(const SimCore& core);
const MqttSimOptions& sim_options(const SimCore& core);

}  // namespace mqtt::engine
