#pragma once
// The simulator's seven faults with their ids, labels and notes, the shared fault record every
// server instance reads, and the four switches a server instance is built with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "opc/recording/fault_set.hpp"

namespace opc::sim {

// The kinds in bit order; the engine's fault set and the simulator share one enumeration.
using SimulatorFault = opc::SimFault;
inline constexpr unsigned simulator_fault_count = 7;

// The shared record: the FrozenTimestamps switch-on time (`frozen_at_ms`), the publish counter
// (`second_word`) and the switched-on faults (`bits`), all atomics. Built by
// `sim_faults_from_mask` and never replaced while the simulator runs.
using FaultState = opc::FaultSet;

std::string_view fault_id(SimulatorFault fault);
std::string_view fault_label(SimulatorFault fault);
std::string_view fault_note(SimulatorFault fault);
// "SensorFailure", ...
std::string_view fault_debug_name(SimulatorFault fault);
// The kind of an id ("sensor-failure"); none for another text.
std::optional<SimulatorFault> fault_from_id(std::string_view id);

// "FaultSet(N)", the switched-on set read now and kept to its seven bits.
std::string fault_set_debug_text(const FaultState& faults);
// Whether `fault` is on, read afresh.
bool fault_on(const FaultState& faults, SimulatorFault fault);

// Switches one fault: FrozenTimestamps going from off to on stamps `frozen_at_ms` with `now_ms`
// truncated to a multiple of 50 before its bit is set. True when the set changed.
bool switch_sim_fault(FaultState& faults, SimulatorFault fault, bool on, std::int64_t now_ms);

// The faults that change how a server instance is built.
struct Tuning {
  bool revise_sampling = false;
  bool short_token = false;
  bool expired_certificate = false;
  bool reject_clients = false;
  bool operator==(const Tuning&) const = default;
};

Tuning server_switches(std::uint16_t faults);
// "Tuning { revise_sampling: true, short_token: false, ... }"
std::string tuning_debug_text(const Tuning& tuning);

}  // namespace opc::sim
