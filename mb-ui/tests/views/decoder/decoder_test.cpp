// The decoder's classification of pasted bytes and the map path: read replies, exceptions,
// blobs, length notes, row placement and validity, the cache and the "first" field.
#include <limits>

#include <gtest/gtest.h>

#include "mb/frame.hpp"
#include "views/decoder/decoder_view.hpp"

namespace mb::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

DeviceMap bench_map() {
  DeviceMap map;
  map.title = "Bench";
  MapRegister t;
  t.address = 0;
  t.name = "temp_room";
  t.type = DataType::of(DataTypeKind::I16);
  t.scale = Scale::mul(0.1);
  t.unit = "°C";
  MapRegister flow;
  flow.address = 1;
  flow.name = "flow";
  flow.type = DataType::of(DataTypeKind::F32);
  MapRegister aux;
  aux.address = 3;
  aux.name = "aux";
  aux.sentinel = {32767};
  MapRegister coil;
  coil.address = 0;
  coil.name = "out";
  coil.kind = RegisterKind::Coil;
  coil.type = DataType::of(DataTypeKind::Bool);
  map.registers = {t, flow, aux, coil};
  return map;
}

TEST(DecoderClassify, RequestsExceptionsAndTheRest) {
  struct Case {
    Bytes bytes;
    bool tcp;
    FrameClass want;
  };
  const std::vector<Case> cases = {
      {rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2}), false, FrameClass::Request},
      {rtu_frame_with_crc(1, Bytes{3, 4, 0, 0x0A, 0, 0x0B}), false, FrameClass::None},  // FC3 with 9 bytes: a reply
      {rtu_frame_with_crc(30, Bytes{0x83, 2}), false, FrameClass::Exception},
      {Bytes{0x1E, 0x83, 0x02, 0, 0}, false, FrameClass::None},  // wrong CRC
      {rtu_frame_with_crc(1, Bytes{16, 0, 1, 0, 2, 4, 0, 1, 0, 2}), false, FrameClass::Request},
      {mbap_frame_with_pdu(7, 1, Bytes{3, 0, 0, 0, 2}), true, FrameClass::Request},
      {mbap_frame_with_pdu(7, 1, Bytes{0x83, 2}), true, FrameClass::Exception},
      {rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2}), true, FrameClass::None},
      {Bytes{1, 2, 3}, false, FrameClass::None},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(classify_frame(cases[i].bytes, cases[i].tcp), cases[i].want) << i;
  EXPECT_EQ(framed_summary(rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2}), false, FrameClass::Request),
            "RTU request frame \u00B7 unit 1 \u00B7 FC03 Read holding registers \u00B7 CRC ok");
  EXPECT_EQ(framed_summary(rtu_frame_with_crc(30, Bytes{0x83, 2}), false, FrameClass::Exception),
            "RTU exception frame \u00B7 unit 30 \u00B7 FC03 \u2192 02 Illegal data address \u00B7 CRC ok");
  EXPECT_EQ(framed_summary(mbap_frame_with_pdu(7, 1, Bytes{0x83, 9}), true, FrameClass::Exception),
            "Modbus TCP exception \u00B7 tid 7 \u00B7 unit 1 \u00B7 FC03 \u2192 09 Non-standard exception");
}

TEST(DecoderMapPath, RtuReadReplyCrcOkAndChanged) {
  const DeviceMap map = bench_map();
  DecoderState s;
  s.map_name = "bench.mbmap.json";
  Bytes reply = rtu_frame_with_crc(1, Bytes{3, 4, 0, 0x0A, 0, 0x0B});
  decode_against_map(s, reply, map, AddressNotation::Protocol);
  EXPECT_EQ(s.header_text, "RTU response frame \u00B7 unit 1 \u00B7 FC03 \u00B7 2 registers \u00B7 CRC ok");
  EXPECT_EQ(s.header_severity, std::nullopt);
  ASSERT_EQ(s.rows.size(), 3u) << "coils are not rows";
  EXPECT_EQ(s.rows[0].value, "1.0");
  EXPECT_EQ(s.rows[0].hex, "000A");
  EXPECT_EQ(s.rows[0].unit, "°C");
  EXPECT_EQ(s.rows[1].status, (RowStatus{RowStatus::Kind::NotApplicable, "not in blob"}));
  EXPECT_EQ(s.rows[1].type_text, "float32 ABCD");
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0].text,
            "Length mismatch: 2 registers pasted, the map expects 4 from 0. The last 2 are missing; check the block "
            "length the gateway publishes.");

  reply[4] ^= 0x01;
  decode_against_map(s, reply, map, AddressNotation::Protocol);
  EXPECT_EQ(s.header_severity, korv::Severity::error);
  EXPECT_NE(s.header_text.find("CRC mismatch: expected 0x"), std::string::npos);
  EXPECT_EQ(s.notes[0].text,
            "CRC does not match: a byte changed on the line. Values below are what arrived, not what the device sent.");
  EXPECT_EQ(s.rows[0].value, "1.1") << "values are still decoded";
}

TEST(DecoderMapPath, BlobsExceptionsAndTrailingRegisters) {
  const DeviceMap map = bench_map();
  DecoderState s;
  decode_against_map(s, Bytes{0x00, 0xD7, 0x41, 0x20, 0, 0, 0x7F, 0xFF, 0, 1, 2}, map, AddressNotation::Protocol);
  EXPECT_EQ(s.header_text, "positional blob \u00B7 22 hex chars = 5 registers");
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].text, "Odd byte count: the last byte has no partner and is ignored.");
  EXPECT_EQ(s.notes[1].text, "Length mismatch: 5 registers pasted, the map covers 4 from 0. 1 trailing registers are not in the map.");
  EXPECT_EQ(s.rows[0].value, "21.5");
  EXPECT_EQ(s.rows[1].value, "10");
  EXPECT_EQ(s.rows[2].status, (RowStatus{RowStatus::Kind::Invalid, "sentinel 32767"}));

  DecoderState one;
  decode_against_map(one, Bytes{7}, map, AddressNotation::Protocol);
  EXPECT_EQ(one.header_text, "positional blob \u00B7 2 hex chars = 0 registers");

  DecoderState exc;
  decode_against_map(exc, Bytes{0x1E, 0x83, 0x02, 0, 0}, map, AddressNotation::Protocol);
  EXPECT_EQ(exc.header_text, "RTU exception frame \u00B7 unit 30 \u00B7 FC03 \u2192 02 Illegal data address \u00B7 CRC mismatch");
  EXPECT_EQ(exc.header_severity, korv::Severity::warning);
  EXPECT_TRUE(exc.rows.empty());

  DecoderState tcp;
  decode_against_map(tcp, mbap_frame_with_pdu(42, 1, Bytes{3, 4, 0x7F, 0xC0, 0, 0}), map, AddressNotation::Protocol);
  EXPECT_EQ(tcp.header_text, "Modbus TCP response \u00B7 tid 42 \u00B7 unit 1 \u00B7 FC03 \u00B7 2 registers");

  DecoderState nan;
  nan.first_register = 1;
  decode_against_map(nan, Bytes{0x7F, 0xC0, 0, 0}, map, AddressNotation::Protocol);
  EXPECT_EQ(nan.rows[0].status.kind, RowStatus::Kind::NotApplicable);
  EXPECT_EQ(nan.rows[0].status.reason, "before first");
  EXPECT_EQ(nan.rows[1].status, (RowStatus{RowStatus::Kind::Invalid, "NaN"}));
}

TEST(DecoderMapPath, CoilsOnlyMapAndCache) {
  DeviceMap coils;
  MapRegister c;
  c.kind = RegisterKind::Coil;
  c.name = "c";
  coils.registers = {c};
  DecoderState s;
  s.map_name = "valves.mbmap.json";
  decode_against_map(s, Bytes{0, 1}, coils, AddressNotation::Protocol);
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0].text, "valves.mbmap.json has no registers (coils only); pick another map.");
  s.notes.clear();
  decode_against_map(s, Bytes{0, 1}, coils, AddressNotation::Protocol);
  EXPECT_TRUE(s.notes.empty()) << "the same bytes, map, first and notation are cached";
  decode_against_map(s, Bytes{0, 1}, coils, AddressNotation::OneBased);
  EXPECT_EQ(s.notes.size(), 1u);
}

TEST(DecoderFirstField, ParsedInTheNotation) {
  DecoderState s;
  s.first_register_text = "40011";
  edit_first_register(s, AddressNotation::Modicon);
  EXPECT_EQ(s.first_register, 10);
  EXPECT_FALSE(s.first_register_invalid);
  s.first_register_text = "abc";
  edit_first_register(s, AddressNotation::Modicon);
  EXPECT_TRUE(s.first_register_invalid);
  EXPECT_EQ(s.first_register, 10) << "the previous first register stays";
  s.first_register_text = "  ";
  edit_first_register(s, AddressNotation::Modicon);
  EXPECT_EQ(s.first_register, 0);
  EXPECT_FALSE(s.first_register_invalid);
}

}  // namespace
}  // namespace mb::ui
