#pragma once
// What an MQTT recording stores for a packet's direction, and the one place it is turned to and
// from the direction held in memory: the capture's interface (0 "client → broker", 1 "broker →
// client") and the "in" / "out" of the value rows.
#include <cstdint>
#include <string_view>

#include "korv/packet_direction.hpp"

namespace mqtt::engine {

// The capture interface a packet is written on.
constexpr std::uint32_t capture_interface(korv::PacketDirection direction) {
  return direction == korv::PacketDirection::received ? 1 : 0;
}

// The direction of a packet read from a capture interface: the broker's interface (1) holds the
// received packets, any other the sent ones.
constexpr korv::PacketDirection direction_of_interface(std::uint32_t interface_id) {
  return interface_id == 1 ? korv::PacketDirection::received : korv::PacketDirection::sent;
}

// The direction field of a value row: "in" for a received message, "out" for a sent one.
constexpr std::string_view value_row_direction(korv::PacketDirection direction) {
  return direction == korv::PacketDirection::received ? "in" : "out";
}

}  // namespace mqtt::engine
