#pragma once
// The blocks of an MQTT capture in pcapng: each packet is an exported-PDU record naming the
// "mqtt" dissector, and the two directions of a session are two interfaces.
// Packets are stored whole (captured length = original length), so a file may hold packets
// that tshark 4.0 refuses (above 262,144 bytes); the recordings reader reads them back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/types.hpp"

namespace mqtt {

inline constexpr std::string_view client_to_broker_name = "client \u2192 broker";
inline constexpr std::string_view broker_to_client_name = "broker \u2192 client";
inline constexpr std::uint16_t link_type_exported_pdu = 252;

// Section Header Block, then interface 0 "client → broker" and interface 1 "broker → client".
Bytes pcapng_header_blocks(std::string_view application);
// One Enhanced Packet Block; an empty comment writes no options.
Bytes pcapng_packet_block(std::uint64_t timestamp_us, std::uint32_t interface_id, ByteView packet,
                          std::string_view comment);
// "#{n}" or "#{n} topic={topic}".
std::string capture_comment(std::uint64_t n, std::optional<std::string_view> topic);
void write_pcapng_option(Bytes& body, std::uint16_t code, std::string_view value);
Bytes interface_description_block(std::string_view name);

// The bytes after the exported-PDU record, or none.
std::optional<ByteView> exported_pdu_payload(ByteView data);

struct CaptureComment {
  std::optional<std::uint64_t> number;
  std::optional<std::string> topic;
};
CaptureComment parse_capture_comment(std::string_view text);

// What the recordings library reports for a capture that does not read.
struct CaptureProblem {
  std::uint64_t offset = 0;
  std::string message;
  std::string text() const;  // "byte {offset}: {message}"
};

}  // namespace mqtt
