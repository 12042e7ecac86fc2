#pragma once
// The field rows of one Modbus frame, as the frame inspector and the decoder show them: the
// framing checked (CRC, MBAP length), the PDU's fields in the user's notation and the register
// words decoded against the unit's map.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/map.hpp"
#include "mb/pdu.hpp"

namespace mb::ui {

enum class FieldCheck : std::uint8_t { Failed = 0, Passed = 1, None = 2 };
// The colour of a field's name and value: a text colour (muted for words the map does not
// name) beside the verdicts, so not a severity's korv::Tone.
enum class FieldColour : std::uint8_t { Normal = 0, Muted = 1, Good = 2, Problem = 3 };
enum class FieldGroup : std::uint8_t { Data = 0, SlaveAddress = 1, Function = 2, Crc = 3, MbapHeader = 4 };

struct FrameFieldRow {
  std::string hex;      // the field's bytes, "01 03 00 6B"; empty when its range is not inside the frame
  std::string name;     // "transaction id", "CRC", a register's map name, "not in map"
  std::string address;  // register rows only
  std::string value;
  std::size_t start = 0, end = 0;  // end exclusive
  FieldCheck check = FieldCheck::None;
  FieldColour text_colour = FieldColour::Normal;
  FieldGroup group = FieldGroup::Data;
  bool operator==(const FrameFieldRow&) const = default;
};

// The hex of bytes start..end of the frame, empty when that range is empty or not inside it.
std::string field_hex_text(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end);

// The rows of `frame` (MBAP when `mbap`, else RTU). With `request`, the frame is read as its
// reply; `map` names and decodes register words.
std::vector<FrameFieldRow> frame_field_rows(std::span<const std::uint8_t> frame, bool mbap, const ModbusRequest* request,
                                            const DeviceMap* map, AddressNotation notation);
// The rows of a received frame that matches no request (a stray frame), read as a reply.
std::vector<FrameFieldRow> unmatched_reply_rows(std::span<const std::uint8_t> frame, bool mbap, const DeviceMap* map,
                                                AddressNotation notation);

}  // namespace mb::ui
