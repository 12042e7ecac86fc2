#pragma once
// RTU and MBAP framing of PDUs, the errors of a received frame, and the field-by-field
// dissection of a frame for the traffic inspector and the frame decoder.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/crc16.hpp"
#include "mb/pdu.hpp"

namespace mb {

using korv::crc16_modbus;

struct FrameError {
  enum class Kind : std::uint8_t { TooShort = 0, CrcMismatch = 1, ProtocolId = 2, Length = 3 };
  Kind kind = Kind::TooShort;
  std::uint16_t computed = 0;     // CrcMismatch
  std::uint16_t received = 0;     // CrcMismatch
  std::uint16_t protocol_id = 0;  // ProtocolId
  std::uint16_t length = 0;       // Length: the length field
  std::size_t follow = 0;         // Length: the bytes that follow it

  static FrameError too_short();
  static FrameError crc_mismatch(std::uint16_t computed, std::uint16_t received);
  static FrameError protocol(std::uint16_t id);
  static FrameError length_mismatch(std::uint16_t length, std::size_t follow);

  std::string text() const;
  bool operator==(const FrameError&) const = default;
};

struct RtuFrame {
  std::uint8_t unit = 0;
  std::vector<std::uint8_t> pdu;
};

struct MbapFrame {
  std::uint16_t transaction = 0;
  std::uint8_t unit = 0;
  std::vector<std::uint8_t> pdu;
};

// Unit id, the PDU, then the CRC of both, low byte first.
std::vector<std::uint8_t> rtu_frame_with_crc(std::uint8_t unit, std::span<const std::uint8_t> pdu);
std::vector<std::uint8_t> encode_rtu_frame(std::uint8_t unit, const ModbusRequest& request);
std::expected<RtuFrame, FrameError> decode_rtu_frame(std::span<const std::uint8_t> frame);
// The CRC an RTU frame's last two bytes hold (low byte first) against the CRC-16/MODBUS of the
// bytes before them; none for fewer than four bytes. The one test of "the last two bytes are
// the CRC" that decoding, framing detection and the decoder's marks share.
struct RtuCrc {
  std::uint16_t computed = 0;
  std::uint16_t received = 0;
  bool ok() const { return computed == received; }
};
std::optional<RtuCrc> rtu_crc_of(std::span<const std::uint8_t> frame);
// Whether the frame has four bytes or more and ends in the CRC of the rest.
bool rtu_crc_matches(std::span<const std::uint8_t> frame);

// Transaction id, protocol id 0, the length, the unit id, then the PDU.
std::vector<std::uint8_t> mbap_frame_with_pdu(std::uint16_t transaction, std::uint8_t unit,
                                              std::span<const std::uint8_t> pdu);
std::vector<std::uint8_t> encode_mbap_frame(std::uint16_t transaction, std::uint8_t unit,
                                            const ModbusRequest& request);
// The same frame into `out` (emptied first), whose room is reused.
void encode_mbap_frame_into(std::uint16_t transaction, std::uint8_t unit, const ModbusRequest& request,
                            std::vector<std::uint8_t>& out);
// Checks the header of a received MBAP frame: at least the header and a function code, protocol
// id 0, and a length field that matches the bytes that follow it.
std::expected<MbapFrame, FrameError> decode_mbap_frame(std::span<const std::uint8_t> frame);

// One row of a dissection. [start, end) is the byte range within the whole frame; start == end
// marks a point ("frame ends early").
struct FrameField {
  std::string value;
  std::string_view name;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const FrameField&) const = default;
};

struct FrameDissection {
  explicit FrameDissection(std::span<const std::uint8_t> bytes) : frame(bytes) {}
  std::span<const std::uint8_t> frame;  // borrowed
  std::vector<FrameField> fields;

  void add(std::string_view name, std::string value, std::size_t start, std::size_t end) {
    fields.push_back(FrameField{std::move(value), name, start, end});
  }
};

// The dissector's name of a function code ("Read holding registers", "Unknown function").
std::string_view function_name(std::uint8_t code);

// Appends the rows of the PDU that starts at `function_offset` (7 in MBAP, 1 in RTU) and ends
// at `pdu_end` (before an RTU CRC). With the request that the frame answers it is read as a
// reply, without one as a request. Never fails: damage shows as "Truncated" and "Extra" rows.
void dissect_frame(FrameDissection& dissection, std::size_t function_offset, std::size_t pdu_end,
                   const ModbusRequest* request);
// "Truncated" over [from, to) saying "<n> unexpected bytes", or the point [from, from)
// saying "frame ends early" when from >= to.
void truncated_field(FrameDissection& dissection, std::size_t from, std::size_t to);

// Whole frames: the framing rows ("Transaction", "Protocol", "Length", "Unit id" for MBAP;
// "Slave address" and "CRC" for RTU) around the PDU's rows.
std::vector<FrameField> dissect_mbap_frame(std::span<const std::uint8_t> frame, const ModbusRequest* request);
std::vector<FrameField> dissect_rtu_frame(std::span<const std::uint8_t> frame, const ModbusRequest* request);

// The big-endian word of the first two bytes; the caller guarantees two bytes.
std::uint16_t be_word(std::span<const std::uint8_t> bytes);

}  // namespace mb
