#pragma once
// The parts of applying a batch of tap events to a connection's record that stand alone: the
// size a chunk has on the wire once signed and encrypted.
#include <cstdint>
#include <optional>
#include <span>

#include "opc/engine/profile.hpp"

namespace opc {

// The chunk's length on an unsecured connection; under Sign 32 more (the signature); under
// SignAndEncrypt the next multiple of 16 above the length plus 32. Nothing for an OPN chunk on a
// secured connection (its size depends on the asymmetric keys) and for an encrypted chunk of
// fewer than 16 bytes.
std::optional<std::uint64_t> tap_wire_size(SecurityPolicy policy, SecurityMode mode,
                                           std::span<const std::uint8_t> chunk);

}  // namespace opc
