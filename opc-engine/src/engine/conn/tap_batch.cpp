// Applying tap events to a connection's record.
#include "engine/conn/tap_batch.hpp"

namespace opc {

std::optional<std::uint64_t> tap_wire_size(SecurityPolicy policy, SecurityMode mode,
                                           std::span<const std::uint8_t> chunk) {
  const std::uint64_t length = chunk.size();
  if (policy == SecurityPolicy::None || mode == SecurityMode::None) return length;
  if (chunk.size() >= 3 && chunk[0] == 'O' && chunk[1] == 'P' && chunk[2] == 'N') return std::nullopt;
  if (mode == SecurityMode::Sign) return length + 32;
  if (length < 16) return std::nullopt;
  return ((length | 15) + 1) + 32;
}

}  // namespace opc
