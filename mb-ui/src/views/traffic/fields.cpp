/*
 * Turns the raw bytes of one Modbus frame into the rows a view lists, one per field or per decoded
 * register. The dissector for the framing splits the frame into named fields, and rows_of_fields
 * walks them in order, choosing a row builder by the field's name. Runs of register words go to
 * register_word_rows, which decodes them against the device map; the other fields go to field_row,
 * which rewords the value and sets group and colour. The FrameFunction read from the frame up
 * front steers both. Byte ranges come from the dissector, so they are checked against the frame's
 * size before bytes are read through them.
 */
#include "views/traffic/fields.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mb/frame.hpp"
#include "mb/frame_reply.hpp"
#include "views/traffic/fmt.hpp"
#include "mb/value.hpp"

namespace mb::ui {

std::string field_hex_text(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end) {
  // The order of the tests matters: start < end keeps the unsigned subtraction below from
  // wrapping, and end <= size keeps subspan, which does no checking of its own, inside the frame.
  if (start >= end || end > frame.size()) return {};
  return frame_hex(frame.subspan(start, end - start));
}

namespace {

std::string lower_ascii(std::string_view s) { return korv::text::ascii_lower(s); }

// Decides whether a register's value is shown as a problem: a float that is NaN or infinite, a BCD
// register that decodes to text instead of a number, or a value equal to one of the register's
// sentinels.
bool needs_attention(const MapRegister& reg, std::span<const std::uint16_t> words) {
  const DecodedValue v = decode_register_value(words, reg.type, reg.order);
  if (v.kind == DecodedValue::Kind::Float && !std::isfinite(v.f)) return true;
  if (reg.type.kind == DataTypeKind::Bcd16 && v.kind == DecodedValue::Kind::Text) return true;
  if (reg.extras->sentinel.empty()) return false;
  const bool wide = words.size() >= 2;
  for (const std::int64_t s : reg.extras->sentinel) {
    if (wide) {
      if (v.kind == DecodedValue::Kind::Signed && v.i == s) return true;
      // The sign test comes before the cast, because -1 cast to 64 bits unsigned would become
      // 18446744073709551615 and could equal a real reading.
      if (v.kind == DecodedValue::Kind::Unsigned && s >= 0 && v.u == static_cast<std::uint64_t>(s)) return true;
      if (v.kind == DecodedValue::Kind::Float && v.f == static_cast<double>(s)) return true;
    } else {
      if (v.kind == DecodedValue::Kind::Signed && v.i == s) return true;
      if (v.kind == DecodedValue::Kind::Unsigned && s >= 0 && v.u == static_cast<std::uint64_t>(s)) return true;
      // A single word is also compared raw, so a sentinel can be given in either form: for a
      // signed register holding 0xFFFF, both -1 (the decoded value) and 65535 (the raw word)
      // match. A wide value has no such second form, since its first word alone says nothing about
      // the whole.
      if (!words.empty() && s == static_cast<std::int64_t>(words[0])) return true;
    }
  }
  return false;
}

// One register word: its byte range in the frame, end exclusive, and its value read high byte
// first.
struct Word {
  std::size_t start, end;
  std::uint16_t value;
};

// What the frame's function code tells about its fields.
struct FrameFunction {
  // Stays 0 when the frame is too short to hold a function code; the table is then holding
  // registers and register_function false, so each field gets a plain row.
  std::uint8_t code = 0;
  RegisterKind table = RegisterKind::Holding;
  bool bits = false;                // coils or discrete inputs
  bool register_function = false;  // FC03, FC04 and FC16 carry register words
};

FrameFunction frame_function(std::span<const std::uint8_t> frame, bool mbap) {
  FrameFunction out;
  const std::size_t n = frame.size();
  // The function code follows the 7-byte MBAP header, or the address byte in RTU, where 4 bytes
  // are the least that hold address, function and the two CRC bytes.
  if (mbap && n >= 8) out.code = frame[7];
  if (!mbap && n >= 4) out.code = frame[1];
  out.table = function_table(out.code);
  out.bits = function_moves_bits(out.code);
  // Compared with the top bit left in place: an exception reply such as 0x83 still maps to the
  // holding table, but is not taken for a frame with register words.
  out.register_function = out.code == 3 || out.code == 4 || out.code == 16;
  return out;
}

// The address of the first register word: the request's, or the one the frame's own request
// PDU names.
std::uint16_t first_word_address(std::span<const std::uint8_t> frame, bool mbap, const ModbusRequest* request) {
  // The request goes first because a read reply carries data but no address: without the request
  // its words could not be placed in the map.
  if (request) return request->address;
  if (const auto pdu = request_pdu_of(frame, mbap); !pdu.empty()) {
    if (auto parsed = decode_request_pdu(pdu)) return parsed->address;
  }
  return 0;
}

// The map's register of the table at the address, or none.
const MapRegister* register_at(const DeviceMap* map, RegisterKind table, std::uint16_t address) {
  // Without a map every word counts as unmapped. A register is found by its first address alone,
  // so when a two-word register sits at 10 and the run begins at 11, that word gets a row of its
  // own. With duplicates the first in the map wins.
  if (!map) return nullptr;
  for (const auto& r : map->registers) {
    if (r.kind == table && r.address == address) return &r;
  }
  return nullptr;
}

// One row per register of the words from `start_address`: a mapped register takes as many words
// as its type and shows its value; a word no register claims is "not in map".
void register_word_rows(std::span<const std::uint8_t> frame, const std::vector<Word>& words,
                        std::uint16_t start_address, RegisterKind table, const DeviceMap* map,
                        AddressNotation notation, std::vector<FrameFieldRow>& rows) {
  std::size_t k = 0;
  while (k < words.size()) {
    // The cast keeps the address in 16 bits, so a run that passes 65535 goes on at 0.
    const auto address = static_cast<std::uint16_t>(start_address + k);
    const MapRegister* reg = register_at(map, table, address);
    FrameFieldRow row;
    row.address = format_register_address(address, table, notation);
    const std::size_t need = reg ? reg->type.register_count() : 1;
    // A register is decoded when all its words are in the run. If a two-word register has just one
    // word left, it takes the raw branch, as reading on would index past the end of words.
    if (reg && k + need <= words.size()) {
      std::vector<std::uint16_t> values;
      for (std::size_t w = 0; w < need; ++w) values.push_back(words[k + w].value);
      row.start = words[k].start;
      row.end = words[k + need - 1].end;
      row.hex = field_hex_text(frame, row.start, row.end);
      row.name = reg->name;
      row.value = register_value_text(*reg, values).text;
      if (const auto unit = shown_unit(*reg); !unit.empty()) {
        row.value += ' ';
        row.value += unit;
      }
      row.text_colour = needs_attention(*reg, values) ? FieldColour::Problem : FieldColour::Normal;
      // Skips the words just consumed, so the second half of a 32-bit value does not get a row of
      // its own.
      k += need;
    } else {
      row.start = words[k].start;
      row.end = words[k].end;
      row.hex = field_hex_text(frame, words[k].start, words[k].start + 2);
      row.name = "not in map";
      // Without a type the word is shown both in decimal and hex, such as "258  0x0102".
      row.value = fmt::format("{}  0x{:04X}", words[k].value, words[k].value);
      row.text_colour = FieldColour::Muted;
      ++k;
    }
    rows.push_back(std::move(row));
  }
}

// The CRC row's value, check and colour: the received CRC against the one computed.
void check_crc(std::span<const std::uint8_t> frame, FrameFieldRow& row) {
  // The frame must hold at least two bytes, or n - 2 would wrap.
  const std::size_t n = frame.size();
  const std::uint16_t computed = korv::crc16_modbus(frame.first(n - 2));
  // RTU sends the CRC low byte first, unlike the other words here: trailing bytes 84 0A give
  // 0x0A84.
  const auto received = static_cast<std::uint16_t>(frame[n - 2] | (frame[n - 1] << 8));
  if (computed == received) {
    row.value = fmt::format("0x{:04X}", received);
    row.check = FieldCheck::Passed;
    row.text_colour = FieldColour::Good;
  } else {
    row.value = fmt::format("received 0x{:04X} \u2260 computed 0x{:04X}", received, computed);
    row.check = FieldCheck::Failed;
    row.text_colour = FieldColour::Problem;
  }
}

// The row of one field that is not a register word: its name, its value read in the user's
// notation, its group and its colour.
FrameFieldRow field_row(std::span<const std::uint8_t> frame, const FrameField& f, const FrameFunction& function,
                        const ModbusRequest* request, AddressNotation notation, bool unmatched = false) {
  const std::size_t n = frame.size();
  const std::string_view label = f.name;
  FrameFieldRow row;
  row.start = f.start;
  row.end = f.end;
  row.hex = field_hex_text(frame, f.start, f.end);
  row.value = f.value;
  // Zero when the field's range is empty or leaves the frame. The branches below test width before
  // they index the frame, and most of them keep the dissector's own value when it is too small.
  const std::size_t width = f.end > f.start && f.end <= n ? f.end - f.start : 0;
  if (label == "Transaction") {
    row.name = "transaction id";
    // A frame read with a request is its reply, so it matches "the request"; without one it is
    // itself the request.
    row.value = unmatched ? fmt::format("{}  matches no request", f.value)
                          : fmt::format("{}  matches {}", f.value, request ? "the request" : "the reply");
    row.group = FieldGroup::MbapHeader;
  } else if (label == "Protocol" || label == "Unit id") {
    row.name = lower_ascii(label);
    row.group = FieldGroup::MbapHeader;
  } else if (label == "Length") {
    row.name = "length";
    row.value = fmt::format("{} bytes follow", f.value);
    row.group = FieldGroup::MbapHeader;
  } else if (label == "Slave address") {
    row.name = "slave address";
    row.group = FieldGroup::SlaveAddress;
    if (width == 0) {
      row.value.clear();
    } else {
      row.value = frame[f.start] == 0 ? std::string("0 broadcast") : std::to_string(frame[f.start]);
    }
  } else if (label == "Function") {
    row.name = "function";
    row.group = FieldGroup::Function;
    if (width > 0) {
      const std::uint8_t code = frame[f.start];
      // The top bit marks an exception reply and the lower seven bits name the function that
      // failed: 0x83 reads "83 · exception reply to FC03".
      if (code & 0x80) {
        row.value = fmt::format("{:02X} · exception reply to FC{:02X}", code, code & 0x7F);
        row.text_colour = FieldColour::Problem;
      } else {
        row.value = fmt::format("{:02X} · {}", code, function_long_name(code));
      }
    }
  } else if (label == "Start address" || label == "Address") {
    const std::uint8_t fc = function.code & 0x7F;
    row.name = fc == 5 ? "coil address" : fc == 6 ? "register address" : "start address";
    if (width >= 2) {
      const auto address = static_cast<std::uint16_t>((frame[f.start] << 8) | frame[f.start + 1]);
      row.value = format_register_address(address, function.table, notation);
      // The protocol address is added unless the user's notation already is that number: bytes 00
      // 6B add "protocol 107".
      if (notation != AddressNotation::Protocol) row.value = fmt::format("{}  protocol {}", row.value, address);
    }
  } else if (label == "Quantity") {
    row.name = "quantity";
    if (width >= 2) {
      const auto q = static_cast<std::uint16_t>((frame[f.start] << 8) | frame[f.start + 1]);
      row.value = fmt::format("{} {}", q, function.bits ? "bits" : "registers");
    }
  } else if (label == "Byte count") {
    row.name = "byte count";
    // A register is two bytes, so a count of 20 reads "20 = 10 registers". For bit functions the
    // division has no meaning and the dissector's value stays.
    if (width >= 1 && !function.bits) row.value = fmt::format("{} = {} registers", frame[f.start], frame[f.start] / 2);
  } else if (label == "Exception code") {
    row.name = "exception code";
    std::string v = f.value;
    // Brings the value to the style of the function row: "0x02 Illegal data address" becomes "02 ·
    // Illegal data address". Just the first space is replaced, so the name keeps its own.
    if (v.starts_with("0x")) v.erase(0, 2);
    if (const auto sp = v.find(' '); sp != std::string::npos) v.replace(sp, 1, " · ");
    row.value = std::move(v);
    row.text_colour = FieldColour::Problem;
  } else if (label == "CRC") {
    row.name = "CRC";
    row.group = FieldGroup::Crc;
    check_crc(frame, row);
  } else if (label == "Extra" || label == "Truncated") {
    row.name = lower_ascii(label);
    row.text_colour = FieldColour::Problem;
  } else {
    row.name = lower_ascii(label);
  }
  return row;
}

}  // namespace

namespace {

std::vector<FrameFieldRow> rows_of_fields(const std::vector<FrameField>& fields, std::span<const std::uint8_t> frame,
                                          bool mbap, const ModbusRequest* request, const DeviceMap* map,
                                          AddressNotation notation, bool unmatched) {
  const std::size_t n = frame.size();
  const FrameFunction function = frame_function(frame, mbap);

  std::vector<FrameFieldRow> rows;
  rows.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FrameField& f = fields[i];
    const std::string_view label = f.name;
    // For other functions a field called "Value" or "Register" is not part of a word run, so it is
    // handled as an ordinary field.
    if (!function.register_function || (label != "Register" && label != "Value")) {
      rows.push_back(field_row(frame, f, function, request, notation, unmatched));
      continue;
    }
    // A run of register words: the fields of the same name that follow, read together.
    std::vector<Word> words;
    std::size_t j = i;
    for (; j < fields.size() && fields[j].name == label; ++j) {
      const auto& w = fields[j];
      // Words that are cut off or lie outside the frame are left out, which makes the two byte
      // reads below valid.
      if (w.end <= n && w.end >= w.start + 2) {
        words.push_back(Word{w.start, w.end, static_cast<std::uint16_t>((frame[w.start] << 8) | frame[w.start + 1])});
      }
    }
    // The loop's own ++i then lands on the first field after the run. The run holds at least field
    // i itself, so j - 1 is never below i and the walk always advances.
    i = j - 1;
    register_word_rows(frame, words, first_word_address(frame, mbap, request), function.table, map, notation, rows);
  }
  return rows;
}

}  // namespace

std::vector<FrameFieldRow> frame_field_rows(std::span<const std::uint8_t> frame, bool mbap, const ModbusRequest* request,
                                            const DeviceMap* map, AddressNotation notation) {
  const std::vector<FrameField> fields = mbap ? dissect_mbap_frame(frame, request) : dissect_rtu_frame(frame, request);
  return rows_of_fields(fields, frame, mbap, request, map, notation, false);
}

// Passes no request on. The unmatched flag changes just the text of the transaction row, which
// then claims no partner.
std::vector<FrameFieldRow> unmatched_reply_rows(std::span<const std::uint8_t> frame, bool mbap, const DeviceMap* map,
                                                AddressNotation notation) {
  return rows_of_fields(dissect_unmatched_reply(frame, mbap), frame, mbap, nullptr, map, notation, true);
}

}  // namespace mb::ui
