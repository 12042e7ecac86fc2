// The field rows of one frame: framing checks (CRC, MBAP length), the PDU's rows in the
// notation and register words decoded against a map.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mb/frame.hpp"
#include "views/traffic/fields.hpp"
#include "views/traffic/traffic_view.hpp"

namespace mb::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first row of that name wins, and null means no row has it. The pointer goes into the
// caller's vector, so it holds only as long as that vector does. Tests that expect a row assert on
// the pointer before they read through it, or a missing row would end the whole run instead of
// failing one test.
const FrameFieldRow* row_named(const std::vector<FrameFieldRow>& rows, std::string_view name) {
  for (const auto& r : rows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

TEST(FieldRows, ShortFrames) {
  // An empty frame still gives one row, so the list is not blank. Its range runs from 0 to 0
  // because there are no bytes to mark.
  const auto empty = frame_field_rows({}, false, nullptr, nullptr, AddressNotation::Protocol);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].name, "truncated");
  EXPECT_EQ(empty[0].value, "frame ends early");
  EXPECT_EQ(empty[0].start, 0u);
  EXPECT_EQ(empty[0].end, 0u);
  EXPECT_EQ(empty[0].text_colour, FieldColour::Problem);

  // Five bytes cannot fill the seven-byte MBAP header, so no header field is read from them. One
  // row covers them all, from 0 to an exclusive end of 5.
  const Bytes five{0, 1, 0, 0, 0};
  const auto mb5 = frame_field_rows(five, true, nullptr, nullptr, AddressNotation::Protocol);
  ASSERT_EQ(mb5.size(), 1u);
  EXPECT_EQ(mb5[0].name, "truncated");
  EXPECT_EQ(mb5[0].value, "5 unexpected bytes");
  EXPECT_EQ(mb5[0].end, 5u);

  // The shortest RTU frame is four bytes: address, function and two of CRC. With two or three
  // bytes the address is still named, but the last two must not be taken for a CRC, or the
  // function byte would show up as half of a checksum.
  for (const Bytes& frame : {Bytes{1, 3}, Bytes{1, 3, 0}}) {
    const auto rows = frame_field_rows(frame, false, nullptr, nullptr, AddressNotation::Protocol);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "slave address");
    EXPECT_NE(row_named(rows, "truncated"), nullptr);
    EXPECT_EQ(row_named(rows, "CRC"), nullptr);
  }
}

TEST(FieldRows, RtuCrcGoodAndChanged) {
  // The frame is nine bytes: the address 1, the six PDU bytes given here and two CRC bytes. The
  // PDU is a reply to function 3 with four data bytes, the registers 0x000A and 0x000B.
  Bytes reply = rtu_frame_with_crc(1, Bytes{3, 4, 0, 0x0A, 0, 0x0B});
  const auto good = frame_field_rows(reply, false, nullptr, nullptr, AddressNotation::Protocol);
  const auto* crc = row_named(good, "CRC");
  ASSERT_NE(crc, nullptr);
  // RTU sends the CRC low byte first, so the second-last byte is the low half. Final bytes 0x34
  // 0x12 would read as 0x1234.
  const auto received = static_cast<std::uint16_t>(reply[reply.size() - 2] | (reply.back() << 8));
  EXPECT_EQ(crc->value, fmt::format("0x{:04X}", received));
  EXPECT_EQ(crc->check, FieldCheck::Passed);
  EXPECT_EQ(crc->text_colour, FieldColour::Good);
  EXPECT_EQ(crc->group, FieldGroup::Crc);

  // Index 4 is the low byte of the first register, after address, function, byte count and high
  // byte, so 0x0A becomes 0x0B. The CRC bytes stay as they were, and a CRC detects every
  // single-bit change, so the computed value must differ from the received one.
  reply[4] ^= 0x01;
  const auto bad = frame_field_rows(reply, false, nullptr, nullptr, AddressNotation::Protocol);
  // The pointer is looked up again in the new rows, since the old one still refers to the row that
  // passed.
  crc = row_named(bad, "CRC");
  ASSERT_NE(crc, nullptr);
  EXPECT_TRUE(crc->value.starts_with("received 0x")) << crc->value;
  EXPECT_NE(crc->value.find(" \u2260 computed 0x"), std::string::npos);
  EXPECT_EQ(crc->check, FieldCheck::Failed);
  EXPECT_EQ(crc->text_colour, FieldColour::Problem);
}

TEST(FieldRows, MbapHeaderChecks) {
  // Eleven bytes whose length field says 6: five bytes follow it.
  const Bytes frame{0, 1, 0, 0, 0, 6, 0, 3, 0, 0, 1};
  // The length field counts from the unit id onwards, so the six bytes before that are left out:
  // 11 - 6 = 5. The mismatch is told inside the length row, and the rows around it are still
  // produced.
  const auto rows = frame_field_rows(frame, true, nullptr, nullptr, AddressNotation::Protocol);
  ASSERT_NE(row_named(rows, "length"), nullptr);
  EXPECT_EQ(row_named(rows, "length")->value, "6 (but 5 bytes follow) bytes follow");
  EXPECT_EQ(row_named(rows, "transaction id")->value, "1  matches the reply");
  EXPECT_EQ(row_named(rows, "unit id")->value, "0 (broadcast)");
  EXPECT_EQ(row_named(rows, "unit id")->group, FieldGroup::MbapHeader);

  // An RTU broadcast is worded without the brackets of the MBAP unit id. Function 6 writes a
  // single register, so its address row is called "register address" and not "start address".
  const auto rtu_rows = frame_field_rows(rtu_frame_with_crc(0, Bytes{6, 0, 1, 0, 1}), false, nullptr, nullptr,
                                         AddressNotation::Protocol);
  EXPECT_EQ(rtu_rows[0].value, "0 broadcast");
  EXPECT_EQ(row_named(rtu_rows, "register address")->value, "1");
}

TEST(FieldRows, ExceptionReply) {
  // An exception reply sets the high bit of the function code it answers: 0x83 is 0x80 + 3, hence
  // FC03. The one byte after it is the exception code, not a byte count.
  const auto rows = frame_field_rows(rtu_frame_with_crc(1, Bytes{0x83, 0x02}), false, nullptr, nullptr,
                                     AddressNotation::Protocol);
  const auto* fn = row_named(rows, "function");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->value, "83 · exception reply to FC03");
  EXPECT_EQ(fn->text_colour, FieldColour::Problem);
  const auto* code = row_named(rows, "exception code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->value, "02 · Illegal data address");
  EXPECT_EQ(code->text_colour, FieldColour::Problem);
  // The exception code is not register data, so no register row may come of it.
  EXPECT_EQ(row_named(rows, "not in map"), nullptr);
}

TEST(FieldRows, StartAddressInTheNotation) {
  const Bytes request = rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2});
  // The wire address 0 is register 1 when counting from one, and the row then gives the protocol
  // number too. The temporary vector lives until the end of the full expression, so its row can be
  // read here, but a pointer kept for a later statement would dangle.
  EXPECT_EQ(row_named(frame_field_rows(request, false, nullptr, nullptr, AddressNotation::OneBased), "start address")->value,
            "1  protocol 0");
  EXPECT_EQ(row_named(frame_field_rows(request, false, nullptr, nullptr, AddressNotation::Protocol), "start address")->value,
            "0");
  EXPECT_EQ(row_named(frame_field_rows(request, false, nullptr, nullptr, AddressNotation::Protocol), "quantity")->value,
            "2 registers");
}

TEST(FieldRows, RegisterWordsAgainstTheMap) {
  DeviceMap map;
  MapRegister flow;
  flow.address = 100;
  flow.name = "flow";
  flow.type = DataType::of(DataTypeKind::F32);
  flow.unit = "m3/h";
  MapRegister tail;
  tail.address = 103;
  tail.name = "tail";
  tail.type = DataType::of(DataTypeKind::F32);
  map.registers = {flow, tail};
  // A read reply carries no addresses. The words can only be placed through the request, which
  // says that the first one is register 100.
  const auto request = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 100, 4);
  // The four words fall on 100 to 103: 0x4120, 0x0000, 7 and 9. The first two form the float
  // 0x41200000, which is 10. Register 102 has no entry in the map, and the float at 103 would need
  // register 104, which the reply does not hold.
  const Bytes reply = rtu_frame_with_crc(1, Bytes{3, 8, 0x41, 0x20, 0, 0, 0, 7, 0, 9});
  const auto rows = frame_field_rows(reply, false, &request, &map, AddressNotation::Protocol);
  std::vector<const FrameFieldRow*> words;
  // Only rows for register words have an address text. Filtering on it leaves out the slave
  // address, the function, the byte count and the CRC.
  for (const auto& r : rows) {
    if (!r.address.empty()) words.push_back(&r);
  }
  // Four words give three rows, because the float takes two of them. The assertion stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0]->name, "flow");
  EXPECT_EQ(words[0]->value, "10 m3/h");
  EXPECT_EQ(words[0]->hex, "41 20 00 00");
  EXPECT_EQ(words[0]->address, "100");
  EXPECT_EQ(words[1]->name, "not in map");
  EXPECT_EQ(words[1]->value, "7  0x0007");
  EXPECT_EQ(words[1]->text_colour, FieldColour::Muted);
  // The float at the last word lacks its second word.
  EXPECT_EQ(words[2]->name, "not in map");
  EXPECT_EQ(words[2]->address, "103");
  EXPECT_EQ(row_named(rows, "byte count")->value, "8 = 4 registers");
}

TEST(FieldRows, ATimeOfDayWordHasNoUnit) {
  DeviceMap map;
  MapRegister clock;
  clock.address = 0;
  clock.name = "clock";
  clock.type = DataType::of(DataTypeKind::TimeOfDay);
  clock.unit = "min";
  MapRegister level;
  level.address = 1;
  level.name = "level";
  level.unit = "%";
  map.registers = {clock, level};
  const auto request = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 0, 2);
  // The first word is 0x0556 = 1366 minutes, and 1366 = 22 × 60 + 46, so it reads 22:46. A clock
  // time followed by "min" would be wrong, so the map's unit is dropped there, while the plain
  // word 71 keeps its unit.
  const Bytes reply = rtu_frame_with_crc(1, Bytes{3, 4, 0x05, 0x56, 0, 71});
  const auto rows = frame_field_rows(reply, false, &request, &map, AddressNotation::Protocol);
  ASSERT_NE(row_named(rows, "clock"), nullptr);
  EXPECT_EQ(row_named(rows, "clock")->value, "22:46");
  ASSERT_NE(row_named(rows, "level"), nullptr);
  EXPECT_EQ(row_named(rows, "level")->value, "71 %");
}

TEST(FieldRows, WriteMultipleRegistersRequestUsesItsOwnStart) {
  DeviceMap map;
  MapRegister sp;
  sp.address = 20;
  sp.name = "setpoint";
  sp.type = DataType::of(DataTypeKind::I16);
  sp.scale = Scale::mul(0.1);
  map.registers = {sp};
  // The PDU is function 16, start 20, quantity 2, byte count 4 and the words 0x00C8 and 1. The
  // start is in the frame itself, so the rows are placed with no request passed in. The first word
  // is 200, which the scale of 0.1 turns into 20.0 with its decimal kept, and the second lands on
  // 21, outside the map.
  const Bytes frame = mbap_frame_with_pdu(3, 1, Bytes{16, 0, 20, 0, 2, 4, 0, 0xC8, 0, 1});
  const auto rows = frame_field_rows(frame, true, nullptr, &map, AddressNotation::Protocol);
  const auto* reg = row_named(rows, "setpoint");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->value, "20.0");
  EXPECT_EQ(reg->address, "20");
  ASSERT_NE(row_named(rows, "not in map"), nullptr);
  EXPECT_EQ(row_named(rows, "not in map")->address, "21");
}

TEST(FieldRows, AttentionForSentinelsAndNonFiniteFloats) {
  DeviceMap map;
  MapRegister aux;
  aux.address = 0;
  aux.name = "aux";
  aux.type = DataType::of(DataTypeKind::I16);
  aux.extras.edit().sentinel = {32767};
  MapRegister f;
  f.address = 1;
  f.name = "f";
  f.type = DataType::of(DataTypeKind::F32);
  map.registers = {aux, f};
  const auto request = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 0, 3);
  // 0x7FFF is 32767, the sentinel given for aux. 0x7FC00000 has all exponent bits set and a
  // non-zero fraction, so the float at registers 1 and 2 is NaN. Both are marked as problems
  // although the frame itself is well formed.
  const Bytes reply = rtu_frame_with_crc(1, Bytes{3, 6, 0x7F, 0xFF, 0x7F, 0xC0, 0, 0});
  const auto rows = frame_field_rows(reply, false, &request, &map, AddressNotation::Protocol);
  EXPECT_EQ(row_named(rows, "aux")->text_colour, FieldColour::Problem);
  EXPECT_EQ(row_named(rows, "f")->text_colour, FieldColour::Problem);
}

// What the kit's linked field list reads for each row of an RTU request: the check's note, the
// colour of its name and value, and the colour of the field's bytes (slave address, CRC and MBAP header coloured; the
// function and the data plain).
TEST(FieldRows, TheKitReadsEachRowThroughTheSource) {
  const Bytes request = mb::rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 1});
  const auto rows = frame_field_rows(request, false, nullptr, nullptr, AddressNotation::Protocol);
  const FieldRowsSource source(rows);
  ASSERT_EQ(source.len(), rows.size());
  struct Case {
    std::string_view name;
    std::uint8_t colour;
    std::string_view note;
  };
  for (const Case& c : {Case{"slave address", 3, ""}, Case{"function", 0, ""}, Case{"start address", 0, ""},
                        Case{"CRC", 7, "matches computed, low byte first"}}) {
    SCOPED_TRACE(c.name);
    // The size stands for "not found", which the assertion after the loop catches before the index
    // is used.
    std::size_t at = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == c.name) at = i;
    }
    ASSERT_LT(at, rows.size());
    const vantry::HexField f = source.get(at);
    EXPECT_EQ(f.colour, c.colour);
    EXPECT_EQ(f.extra, c.note);
    ASSERT_TRUE(f.range.has_value());
    // The range must be the row's own start and end, because that is what ties a field to its
    // bytes in the hex view.
    EXPECT_EQ(f.range->start, rows[at].start);
    EXPECT_EQ(f.range->end, rows[at].end);
  }
  const auto tcp = frame_field_rows(Bytes{0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1}, true, nullptr, nullptr, AddressNotation::Protocol);
  EXPECT_EQ(FieldRowsSource(tcp).get(0).colour, 1) << "the MBAP header";
  // Each colour of a row's name and value as the kit's field kind.
  for (const auto& [colour, kind] : {std::pair{FieldColour::Normal, vantry::HexFieldKind::normal},
                                     std::pair{FieldColour::Muted, vantry::HexFieldKind::meta},
                                     std::pair{FieldColour::Good, vantry::HexFieldKind::good},
                                     std::pair{FieldColour::Problem, vantry::HexFieldKind::bad}}) {
    // Only the text colour is set on this row, so the kind that comes out can depend on nothing
    // else that differs between the passes.
    std::vector<FrameFieldRow> one(1);
    one[0].text_colour = colour;
    EXPECT_EQ(FieldRowsSource(one).get(0).kind, kind) << static_cast<int>(colour);
  }
  const std::vector<FrameFieldRow> none;
  EXPECT_EQ(FieldRowsSource(none).len(), 0u);
}

// A frame that matches no request reads as a reply: its transaction id matches none, a read
// reply gives its byte count and its data, nothing is taken for a request's fields.
TEST(FieldRows, AFrameThatMatchesNoRequestReadsAsAReply) {
  // The transaction id is 0x00B0 = 176. The length 4 covers the unit id, function 1, the byte
  // count 1 and one data byte.
  const Bytes stray{0x00, 0xB0, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x01, 0x0D};
  const auto rows = unmatched_reply_rows(stray, true, nullptr, AddressNotation::Protocol);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Comparing the whole list also fixes the order and shows that no row such as a start address or
  // a quantity slipped in.
  EXPECT_EQ(names, (std::vector<std::string>{"transaction id", "protocol", "length", "unit id", "function", "byte count", "data"}));
  ASSERT_NE(row_named(rows, "transaction id"), nullptr);
  EXPECT_EQ(row_named(rows, "transaction id")->value, "176  matches no request");
  EXPECT_EQ(row_named(rows, "byte count")->value, "1");
  EXPECT_EQ(row_named(rows, "data")->value, "1 bytes");
  // Seven header bytes, the function and the byte count come first, so the data starts at offset
  // 9.
  EXPECT_EQ(row_named(rows, "data")->start, 9u);
  // An RTU reply of two registers whose request is not known, and a write's echo.
  const auto registers = unmatched_reply_rows(rtu_frame_with_crc(1, Bytes{3, 4, 0, 1, 0, 2}), false, nullptr, AddressNotation::Protocol);
  // Taken as a request, the same bytes would give the start address 0x0400 and a quantity of 1. As
  // a reply, the 4 is the byte count and the rest is data.
  EXPECT_EQ(row_named(registers, "start address"), nullptr);
  EXPECT_EQ(row_named(registers, "truncated"), nullptr);
  EXPECT_EQ(row_named(registers, "data")->value, "4 bytes");
  EXPECT_EQ(row_named(registers, "CRC")->text_colour, FieldColour::Good);
  // The normal reply to function 16 repeats the start and quantity and carries no values. These
  // two rows are therefore right in a reply, and the missing byte count does not make it
  // truncated.
  const auto echo = unmatched_reply_rows(rtu_frame_with_crc(1, Bytes{16, 0, 10, 0, 2}), false, nullptr, AddressNotation::Protocol);
  ASSERT_NE(row_named(echo, "start address"), nullptr);
  EXPECT_EQ(row_named(echo, "quantity")->value, "2 registers");
  EXPECT_EQ(row_named(echo, "truncated"), nullptr);
}

}  // namespace
}  // namespace mb::ui
