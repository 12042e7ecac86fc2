#pragma once
// Applying a batch of tap records to a connection's record: the session facts seen on the wire,
// the bounded wire trace with each chunk's size on the wire, the Publish statistics, the
// counters, and the copies a running recording gets.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "opc/engine/ids.hpp"
#include "opc/engine/profile.hpp"
#include "stack/tap_sink.hpp"

namespace opc {

struct EngineShared;

// The chunk's length on an unsecured connection; under Sign 32 more (the signature); under
// SignAndEncrypt the next multiple of 16 above the length plus 32. Nothing for an OPN chunk on a
// secured connection (its size depends on the asymmetric keys) and for an encrypted chunk of
// fewer than 16 bytes. HEL, ACK and ERR are never secured: their length.
std::optional<std::uint64_t> tap_wire_size(SecurityPolicy policy, SecurityMode mode,
                                           std::span<const std::uint8_t> chunk);

struct TapBatchLimits {
  std::uint64_t trace_bytes = 67108864;
  std::chrono::seconds statistics_window{60};
};

// One write lock for the whole batch; `events` is emptied.
void apply_tap_batch(EngineShared& shared, ConnId conn, std::vector<CapturedChunk>& events, const TapBatchLimits& limits,
                     std::uint64_t tap_dropped);

}  // namespace opc
