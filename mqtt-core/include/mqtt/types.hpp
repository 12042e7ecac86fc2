#pragma once
// Basic types of the MQTT core: bytes, protocol version, QoS and the dissector row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mqtt {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// MQTT 3.1.1 (protocol level 4) or MQTT 5.0 (protocol level 5). MQTT 3.1 is refused.
enum class MqttVersion : std::uint8_t { V311 = 0, V5 = 1 };

// The Protocol Level byte a CONNECT carries for a version.
constexpr std::uint8_t protocol_level(MqttVersion version) { return version == MqttVersion::V311 ? 4 : 5; }
// The version of a Protocol Level byte; none for a level that names neither (3 is MQTT 3.1).
constexpr std::optional<MqttVersion> version_of_protocol_level(std::uint8_t level) {
  if (level == protocol_level(MqttVersion::V311)) return MqttVersion::V311;
  if (level == protocol_level(MqttVersion::V5)) return MqttVersion::V5;
  return std::nullopt;
}

enum class QoS : std::uint8_t { AtMostOnce = 0, AtLeastOnce = 1, ExactlyOnce = 2 };

// Colour class of a dissector row's bytes.
enum class FieldRole : std::uint8_t {
  FixedHeader = 0,
  Ordinary = 1,
  PacketId = 2,
  Property = 3,
  Topic = 4,
  ReasonCode = 5,
  Payload = 6,
};

// One row of a dissected packet (or payload). Offsets count from the packet's first byte;
// `end` is exclusive. A group row has `section` true.
struct MqttPacketField {
  std::string name;
  std::string data_type;
  std::string value;
  std::size_t start = 0;
  std::size_t end = 0;
  bool section = false;
  FieldRole role = FieldRole::Ordinary;
  std::uint8_t depth = 0;

  bool operator==(const MqttPacketField&) const = default;
};

using Fields = std::vector<MqttPacketField>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_text(ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace mqtt
