#pragma once
// The shallow decoder of pasted frames: a Modbus TCP ADU or RTU frame, an MQTT control packet,
// a Sparkplug B payload or an OPC UA TCP chunk, taken apart into name/value rows. It links no
// protocol library, so builds without a protocol still read its frames.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

// One line of a decoded frame. The first row of a decoded frame is always "result", the
// verdict, which says whether the bytes failed to read as the format.
struct DecodeRow {
  std::string name;
  std::string value;
  bool failure = false;  // the verdict: the bytes do not read as the format
  friend bool operator==(const DecodeRow&, const DecodeRow&) = default;
};

// Whether the decoded rows' verdict reports a failure; false for no rows.
bool is_failure_verdict(const std::vector<DecodeRow>& rows);

// Decodes the bytes as "mb-tcp", "mb-rtu", "mqtt5", "mqtt311", "spb" or "ua". Never fails: bytes
// that do not fit give a failure verdict and the rows that could be read; another id gives the
// single row "unknown mode {id}".
std::vector<DecodeRow> decode_pasted_frame(std::string_view kind, std::span<const std::uint8_t> bytes);

// Appends the rows of a Modbus PDU of at least one byte.
void modbus_pdu_rows(std::vector<DecodeRow>& rows, std::span<const std::uint8_t> pdu);

struct MqttFixedHeader {
  std::uint64_t remaining_length = 0;
  std::uint8_t packet_type = 0;  // the high nibble of the first byte
  std::uint8_t flags = 0;        // the low nibble
  std::size_t header_len = 0;    // the first byte and the Remaining Length bytes: 2 to 5
  friend bool operator==(const MqttFixedHeader&, const MqttFixedHeader&) = default;
};

// The fixed header when the bytes hold exactly one whole MQTT packet with valid flags.
std::optional<MqttFixedHeader> mqtt_fixed_header(std::span<const std::uint8_t> bytes);

// A base-128 varint at the offset (at most 10 bytes): its value and its size in bytes.
std::optional<std::pair<std::uint64_t, std::size_t>> varint_at(std::span<const std::uint8_t> bytes,
                                                               std::size_t offset);

// The little-endian 32-bit number at the offset when all four bytes are there.
std::optional<std::uint32_t> u32_le_at(std::span<const std::uint8_t> bytes, std::size_t offset);

void push_decode_row(std::vector<DecodeRow>& rows, std::string name, std::string value);

}  // namespace korvel
