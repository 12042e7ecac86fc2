#pragma once
// The bench simulator's shared set of switchable faults, and the freeze time of frozen timestamps.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace opc {

enum class SimFault : std::uint8_t {
  SensorFailure = 0,
  FrozenTimestamps = 1,
  ReviseSampling = 2,
  LosePublishResponse = 3,
  ShortTokenLifetime = 4,
  ExpiredCertificate = 5,
  RejectClientCertificates = 6,
};
inline constexpr std::uint16_t sim_fault_mask = 0x7F;

// "sensor-failure", "frozen-timestamps", ...; nullptr for a value outside the seven.
const char* sim_fault_id(SimFault fault);
const char* sim_fault_name(SimFault fault);

struct FaultSet {
  std::atomic<std::uint64_t> frozen_at_ms{0};
  std::atomic<std::uint64_t> second_word{0};
  std::atomic<std::uint16_t> bits{0};

  bool has(SimFault fault) const { return (bits.load() >> static_cast<unsigned>(fault)) & 1u; }
};

// Now in milliseconds since 1970, rounded down to a multiple of 50 (0 before 1970).
std::uint64_t frozen_timestamp_now_ms();

// The set of the mask's bits 0 to 6; bits above are ignored. FrozenTimestamps takes its stamp.
std::shared_ptr<FaultSet> sim_faults_from_mask(std::uint16_t mask);

}  // namespace opc
