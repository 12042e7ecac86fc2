/*
 * Supplies display text for packet types and decode errors.
 */
#include "mqtt/packet.hpp"

#include <array>

#include <fmt/format.h>

namespace mqtt {

std::string_view packet_type_name(std::uint8_t type) {
  static constexpr std::array<std::string_view, 16> names = {
      "reserved", "CONNECT",     "CONNACK",  "PUBLISH", "PUBACK",   "PUBREC",   "PUBREL",     "PUBCOMP",
      "SUBSCRIBE", "SUBACK", "UNSUBSCRIBE", "UNSUBACK", "PINGREQ", "PINGRESP", "DISCONNECT", "AUTH"};
  // The mask keeps the index within the 16 names, so 0x1F reads as AUTH.
  return names[type & 0x0F];
}

std::string PacketDecodeError::text() const { return fmt::format("{} (at byte {})", message, offset); }

}  // namespace mqtt
