#pragma once
// The shared handle on a running bench simulator (its URL, fault set, fault-switch counter,
// supervisor channel, status watch, front record and server slot), which the front end and the
// engine hold, with the fault switch and the server stop that work on it from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korv/engine/command_queue.hpp"
#include "opc/engine/watch.hpp"
#include "opc/recording/fault_set.hpp"

namespace opc {

namespace sim {
struct FrontState;
struct ServerHandles;
}  // namespace sim

// What the supervisor reports; it only moves forward.
struct SimStatus {
  std::optional<std::string> last_error;
  std::uint64_t changes = 0;
  std::uint64_t applied_switch = 0;
  std::uint32_t restarts = 0;
  bool stopped = false;
};

// A message to the supervisor: a fault switch with its number, or the end.
struct SupervisorCommand {
  enum Tag : std::uint64_t { FaultSwitch = 0, Shutdown = 1 };
  std::uint64_t tag = FaultSwitch;
  std::uint64_t value = 0;
};

struct SimControl {
  std::string url;
  std::shared_ptr<FaultSet> faults = std::make_shared<FaultSet>();
  // Raised by one for every effective fault switch.
  std::atomic<std::uint64_t> fault_generation{0};
  std::shared_ptr<korv::CommandQueue<SupervisorCommand>> supervisor =
      std::make_shared<korv::CommandQueue<SupervisorCommand>>();
  std::shared_ptr<Watch<SimStatus>> status = std::make_shared<Watch<SimStatus>>();
  std::shared_ptr<sim::FrontState> front;
  // The running server instance; held only to swap it in or out, or to write values.
  std::mutex server_mutex;
  std::shared_ptr<sim::ServerHandles> server;

  SimControl() = default;
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;
  // The last reference closes the supervisor's channel and the status watch; a server still in
  // the slot is released without being stopped.
  ~SimControl() {
    supervisor->close();
    status->close();
  }
};
using BenchHandle = SimControl;

// SimControl { url: "...", faults: FaultSet(n) }, the bits read now and masked to 0x7F.
std::string sim_control_debug_text(const SimControl& control);

// Switches one fault of a running simulator: never waits, safe from any thread. An effective
// switch raises the counter and the status's `changes` and sends the supervisor a FaultSwitch.
void switch_fault(SimControl& control, SimFault fault, bool on);

// Stops the server in the slot now (its token cancelled, its task aborted) and marks the
// status stopped, also when the slot is empty.
void stop_server(SimControl& control);

}  // namespace opc
