#pragma once
// Which way a recorded packet went, seen from this program: the one direction every protocol's
// packet log and recording holds in memory. What a file stores for it is each format's own,
// written and read through that format's one conversion.
#include <cstdint>

namespace korv {

enum class PacketDirection : std::uint8_t {
  sent,      // by this program to its peer
  received,  // from the peer
};

}  // namespace korv
