// The bench broker as the engine hosts it: the broker's start is its own (start_broker); the
// hosting reads its status and switches the broker's part of a fault.
#include "sim/broker/lifecycle.hpp"
#include "sim/broker/status.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine {

SimCore::SimCore(std::shared_ptr<sim::SimShared> s)
    : owner(std::move(s)),
      shared(*owner),
      stop_signal(shared.kill_switch),
      faults_mutex(shared.fault_lock),
      faults(shared.faults) {}

MqttSimStatus sim_status_snapshot(SimCore& core) { return sim::sim_status_snapshot(core.shared); }

void broker_sim_fault(SimCore& core, std::uint8_t fault, bool enabled) {
  switch (fault) {
    case 2: sim::retained_storm(*core.shared.broker, enabled); break;
    case 4:
      if (enabled) sim::broker_restart(*core.shared.broker);
      break;
    default: break;
  }
}

std::uint16_t sim_main_port(const SimCore& core) { return core.shared.broker->address_port; }
const MqttSimOptions& sim_options(const SimCore& core) { return core.shared.broker->options; }

}  // namespace mqtt::engine
