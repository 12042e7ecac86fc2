#pragma once
// The bench broker's life: listeners and their accept loops, the $SYS task, the faults
// (kill switch, retained storm, restart), the status snapshot, and the stop.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/broker/options.hpp"
#include "sim/broker/state.hpp"
#include "sim/broker/status.hpp"
#include "sim/switch.hpp"

namespace asio {
class io_context;
}

namespace mqtt::engine::sim {

enum class MqttSimFault : std::uint8_t {
  DropSparkplugMessage = 0,
  KillEdgeNode = 1,
  RetainedStorm = 2,
  SlowConsumer = 3,
  BrokerRestart = 4,
};

using SimStatus = mqtt::engine::MqttSimStatus;

struct BrokerTasks;

// What the simulator's tasks share.
struct SimShared {
  std::shared_ptr<BrokerState> broker;
  SimSwitch kill_switch;  // the edge node stays away while it is on
  std::mutex fault_lock;
  std::set<std::uint8_t> faults;
  std::atomic<std::uint64_t> next_bdseq{0};
  std::atomic<std::uint64_t> will_bdseq{0};
  std::atomic<bool> online{false};
  std::atomic<bool> stopped{false};
  std::shared_ptr<BrokerTasks> tasks;
};

// A broker on listeners bound elsewhere (at `host`:`port`, `plain_port` beside a TLS one):
// nothing runs until the caller starts its accept loops.
std::shared_ptr<SimShared> make_broker(MqttSimOptions options, std::string host, std::uint16_t port,
                                       std::uint16_t plain_port);

// The bench broker's one start, for the engine's hosting and the tool alike: binds the
// listeners (a host name resolved), publishes the version and starts the $SYS task and the
// simulated clients on `io`; run on the io_context's thread. The error is the system's text
// for a failed bind.
std::expected<std::shared_ptr<SimShared>, std::string> start_broker(asio::io_context& io, MqttSimOptions options);

// Closes the listeners, ends the $SYS task and every connection (no DISCONNECT).
void stop_broker(SimShared& sim);

// The broker's part of switching a fault: the kill switch, the retained storm, the restart.
void broker_set_fault(SimShared& sim, asio::io_context& io, std::uint8_t kind, bool on);

// The storm's 200 retained messages, or their clearing.
void retained_storm(BrokerState& broker, bool on);

// Every session lost with a DISCONNECT 0x8B for 5.0 clients; new connections closed for the pause.
void broker_restart(BrokerState& broker);

SimStatus sim_status_snapshot(SimShared& sim);

// The soft limit of open files raised to the hard one (at most 65,536).
void raise_open_file_limit();

}  // namespace mqtt::engine::sim
