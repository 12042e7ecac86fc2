// The fault set built from the bench host's start mask.
#include "opc/recording/fault_set.hpp"

#include <chrono>

namespace opc {

// Turns a bit mask of simulated faults into a shared FaultSet and gives the fault kinds their
// texts. A kind's numeric value is its bit position in the mask, so renumbering the enum changes
// what a given mask means. The two text lookups differ on an unknown value: the id is a null
// pointer, the name is "Unknown".
const char* sim_fault_id(SimFault fault) {
  switch (fault) {
    case SimFault::SensorFailure: return "sensor-failure";
    case SimFault::FrozenTimestamps: return "frozen-timestamps";
    case SimFault::ReviseSampling: return "revise-sampling";
    case SimFault::LosePublishResponse: return "lose-publish";
    case SimFault::ShortTokenLifetime: return "short-token";
    case SimFault::ExpiredCertificate: return "expired-certificate";
    case SimFault::RejectClientCertificates: return "reject-clients";
  }
  return nullptr;
}

const char* sim_fault_name(SimFault fault) {
  switch (fault) {
    case SimFault::SensorFailure: return "SensorFailure";
    case SimFault::FrozenTimestamps: return "FrozenTimestamps";
    case SimFault::ReviseSampling: return "ReviseSampling";
    case SimFault::LosePublishResponse: return "LosePublishResponse";
    case SimFault::ShortTokenLifetime: return "ShortTokenLifetime";
    case SimFault::ExpiredCertificate: return "ExpiredCertificate";
    case SimFault::RejectClientCertificates: return "RejectClientCertificates";
  }
  return "Unknown";
}

std::uint64_t frozen_timestamp_now_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (ms <= 0) return 0;
  // Integer division drops the remainder, so the time sits on a 50 ms step: 1234 becomes 24 * 50 =
  // 1200.
  return static_cast<std::uint64_t>(ms) / 50 * 50;
}

std::shared_ptr<FaultSet> sim_faults_from_mask(std::uint16_t mask) {
  auto set = std::make_shared<FaultSet>();
  std::uint16_t bits = 0;
  // Bits above 6 are ignored: mask 0x81 gives just bit 0.
  for (unsigned bit = 0; bit <= 6; ++bit) {
    if (!((mask >> bit) & 1u)) continue;
    const std::uint16_t kind_bit = static_cast<std::uint16_t>(1u << bit);
    // The time is taken while the set is built; with this bit clear, frozen_at_ms keeps its
    // initial value.
    if (bit == static_cast<unsigned>(SimFault::FrozenTimestamps) && !(bits & kind_bit))
      set->frozen_at_ms.store(frozen_timestamp_now_ms());
    bits = static_cast<std::uint16_t>((bits & sim_fault_mask) | kind_bit);
  }
  set->bits.store(bits);
  return set;
}

}  // namespace opc
