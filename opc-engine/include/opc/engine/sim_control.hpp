#pragma once
// The control handle of a running bench simulator, as the engine sees it: its URL, the shared
// fault set and its generation, the change watch, the supervisor's channel and the status watch.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "korv/engine/command_queue.hpp"
#include "opc/engine/watch.hpp"
#include "opc/recording/fault_set.hpp"

namespace opc {

struct BenchStatus {
  std::optional<std::string> message;
  std::uint64_t applied_generation = 0;
  std::uint32_t restarts = 0;
  bool stopped = false;
};

// The supervisor's request to restart the simulator with the faults of this generation.
struct ApplyFaults {
  std::uint64_t generation = 0;
};

struct SimControl {
  std::string url;
  std::shared_ptr<FaultSet> faults = std::make_shared<FaultSet>();
  std::atomic<std::uint64_t> fault_generation{0};
  Watch<std::uint64_t> changes;
  std::shared_ptr<korv::CommandQueue<ApplyFaults>> supervisor = std::make_shared<korv::CommandQueue<ApplyFaults>>();
  std::shared_ptr<Watch<BenchStatus>> status = std::make_shared<Watch<BenchStatus>>();

  SimControl() = default;
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;
  // The last reference closes the supervisor's channel and the change watch.
  ~SimControl() {
    supervisor->close();
    changes.close();
  }
};

// SimControl { url: "...", faults: FaultSet(n) }, the bits read now and masked to 0x7F.
std::string sim_control_debug_text(const SimControl& control);

}  // namespace opc
