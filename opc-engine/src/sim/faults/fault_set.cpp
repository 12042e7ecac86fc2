// The fault kinds' texts, the switch of one fault and the build-time switches.
#include <fmt/format.h>

#include "opc/engine/sim/faults.hpp"

namespace opc::sim {

namespace {

struct FaultTexts {
  std::string_view id, label, note, name;
};

constexpr FaultTexts texts[simulator_fault_count] = {
    {"sensor-failure", "Bad_SensorFailure on Turbidity (F-201)", "StatusCode Bad, value kept", "SensorFailure"},
    {"frozen-timestamps", "Freeze source timestamps", "SourceTimestamp stops; ServerTimestamp moves",
     "FrozenTimestamps"},
    {"revise-sampling", "Revise sampling to 1 s",
     "Every MonitoredItem asking for less gets RevisedSamplingInterval 1000", "ReviseSampling"},
    {"lose-publish", "Lose every 5th PublishResponse",
     "The client must notice the gap and call Republish (SecurityPolicy None channels)", "LosePublishResponse"},
    {"short-token", "Short token lifetime (10 s)", "Exercises OpenSecureChannel renew", "ShortTokenLifetime"},
    {"expired-certificate", "Serve an expired certificate", "The trust review shows the validity check failing",
     "ExpiredCertificate"},
    {"reject-clients", "Reject client certificates", "An unknown client certificate gets Bad_CertificateUntrusted",
     "RejectClientCertificates"},
};

const FaultTexts& of(SimulatorFault fault) {
  const auto i = static_cast<unsigned>(fault);
  return texts[i < simulator_fault_count ? i : 0];
}

std::string_view yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string_view fault_id(SimulatorFault fault) { return of(fault).id; }
std::string_view fault_label(SimulatorFault fault) { return of(fault).label; }
std::string_view fault_note(SimulatorFault fault) { return of(fault).note; }
std::string_view fault_debug_name(SimulatorFault fault) { return of(fault).name; }

std::optional<SimulatorFault> fault_from_id(std::string_view id) {
  for (unsigned i = 0; i < simulator_fault_count; ++i)
    if (texts[i].id == id) return static_cast<SimulatorFault>(i);
  return std::nullopt;
}

std::string fault_set_debug_text(const FaultState& faults) {
  return fmt::format("FaultSet({})", faults.bits.load() & sim_fault_mask);
}

bool fault_on(const FaultState& faults, SimulatorFault fault) { return faults.has(fault); }

bool switch_sim_fault(FaultState& faults, SimulatorFault fault, bool on, std::int64_t now_ms) {
  const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(fault));
  const std::uint16_t before = faults.bits.load();
  if (on && fault == SimulatorFault::FrozenTimestamps && !(before & bit))
    faults.frozen_at_ms.store(now_ms <= 0 ? 0 : static_cast<std::uint64_t>(now_ms) / 50 * 50);
  const std::uint16_t after =
      static_cast<std::uint16_t>((on ? (before | bit) : (before & ~bit)) & sim_fault_mask);
  faults.bits.store(after);
  return after != (before & sim_fault_mask);
}

Tuning server_switches(std::uint16_t faults) {
  return Tuning{(faults & 4) != 0, (faults & 16) != 0, (faults & 32) != 0, (faults & 64) != 0};
}

std::string tuning_debug_text(const Tuning& t) {
  return fmt::format("Tuning {{ revise_sampling: {}, short_token: {}, expired_certificate: {}, reject_clients: {} }}",
                     yes_no(t.revise_sampling), yes_no(t.short_token), yes_no(t.expired_certificate),
                     yes_no(t.reject_clients));
}

}  // namespace opc::sim
