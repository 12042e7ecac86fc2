#pragma once
// Encoding MQTT control packets for 3.1.1 or 5.0, with the same rows the decoder gives.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "mqtt/packet.hpp"

namespace mqtt {

struct EncodeError {
  enum class Kind : std::uint8_t { StringTooLong, PacketTooLarge, VbiTooLarge };
  Kind kind = Kind::StringTooLong;
  std::string_view what;  // StringTooLong: the field; VbiTooLarge: the name
  std::uint64_t length = 0;  // StringTooLong: the length; PacketTooLarge: the body size
  std::string text() const;
  bool operator==(const EncodeError&) const = default;
};

template <class T>
using Encoded = std::expected<T, EncodeError>;

// The output under construction. Row offsets are positions in `bytes`.
struct PacketWriter {
  Bytes bytes;
  Fields fields;
  bool record_fields = false;

  std::size_t size() const { return bytes.size(); }
  void byte(std::uint8_t b) { bytes.push_back(b); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void vbi(std::uint32_t v);  // at most 268,435,455 (callers check)
  void raw(ByteView b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void push_field(std::string_view name, std::string_view data_type, std::string value, std::size_t start,
                  std::size_t end, FieldRole role, std::uint8_t depth = 1, bool section = false);
};

// Appends `from` to `to`, shifting the copied rows by to's length before the append.
void writer_append(PacketWriter& to, const PacketWriter& from);

// Appends a property list (Property Length, then the properties in their order) and its
// rows. Checks neither duplicates nor whether a property is allowed in the packet.
Encoded<void> encode_properties(const Properties& properties, PacketWriter& writer, std::string_view list_name);

struct EncodedPacket {
  Bytes bytes;
  Fields fields;
};

// `version` decides every packet but a CONNECT, which is written in its own version.
Encoded<EncodedPacket> encode_packet(const MqttPacket& packet, MqttVersion version, bool record_fields);
Encoded<Bytes> encode_packet_bytes(const MqttPacket& packet, MqttVersion version);

inline constexpr std::uint32_t max_variable_byte_integer = 268'435'455;

}  // namespace mqtt
