// The decoder's classification of pasted bytes and the map path: read replies, exceptions,
// blobs, length notes, row placement and validity, the cache and the "first" field.
#include <limits>

#include <gtest/gtest.h>

#include "mb/frame.hpp"
#include "views/decoder/decoder_view.hpp"

namespace mb::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the map the tests below share. Its holding registers cover four words from address 0:
// temp_room on 0, flow as a float on 1 and 2, aux on 3. The tests index rows in this order and
// quote the span of 4 in their length notes, so moving, retyping or adding a register here changes
// their expected texts.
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
  // 32767 is 0x7FFF, the word the blob test places on register 3 to get an invalid row.
  aux.extras.edit().sentinel = {32767};
  // The coil shares address 0 with temp_room but lives in another table, so it must neither
  // collide with that register nor yield a row.
  MapRegister coil;
  coil.address = 0;
  coil.name = "out";
  coil.kind = RegisterKind::Coil;
  coil.type = DataType::of(DataTypeKind::Bool);
  map.registers = {t, flow, aux, coil};
  return map;
}

// The framing is passed in, not detected, so the same request bytes are a Request as RTU and None
// as TCP. A read reply is None too: only requests and exceptions are classified here, and replies
// go through the map path.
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
  // 0x83 is FC03 with the exception bit 0x80 set. Code 9 has no name of its own, so it falls to
  // the general wording, and a TCP summary ends without a CRC part.
  EXPECT_EQ(framed_summary(mbap_frame_with_pdu(7, 1, Bytes{0x83, 9}), true, FrameClass::Exception),
            "Modbus TCP exception \u00B7 tid 7 \u00B7 unit 1 \u00B7 FC03 \u2192 09 Non-standard exception");
}

TEST(DecoderMapPath, RtuReadReplyCrcOkAndChanged) {
  const DeviceMap map = bench_map();
  DecoderState s;
  s.map_name = "bench.mbmap.json";
  // The words are 10 and 11. Register 0 gives 10 * 0.1 = 1.0; flow needs registers 1 and 2 but
  // only 1 arrived, so it is reported as not in the blob instead of being decoded from half a
  // float.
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

  // Turns the low byte of the first word from 0x0A into 0x0B and leaves the CRC as it was, so the
  // check fails and the value becomes 11 * 0.1 = 1.1. The same state is used again, which also
  // shows that changed bytes are decoded afresh.
  reply[4] ^= 0x01;
  decode_against_map(s, reply, map, AddressNotation::Protocol);
  EXPECT_EQ(s.header_severity, korv::Severity::error);
  EXPECT_NE(s.header_text.find("CRC mismatch: expected 0x"), std::string::npos);
  // The CRC note has to come first in the list, since the paste is still two registers short.
  EXPECT_EQ(s.notes[0].text,
            "CRC does not match: a byte changed on the line. Values below are what arrived, not what the device sent.");
  EXPECT_EQ(s.rows[0].value, "1.1") << "values are still decoded";
}

TEST(DecoderMapPath, BlobsExceptionsAndTrailingRegisters) {
  const DeviceMap map = bench_map();
  DecoderState s;
  // Eleven bytes without a frame: 0x00D7 is 215, scaled to 21.5; 0x41200000 is the float 10;
  // 0x7FFF is the sentinel of aux; 0x0001 lies past the map's four registers; the final 2 is half
  // a word and is dropped.
  decode_against_map(s, Bytes{0x00, 0xD7, 0x41, 0x20, 0, 0, 0x7F, 0xFF, 0, 1, 2}, map, AddressNotation::Protocol);
  EXPECT_EQ(s.header_text, "positional blob \u00B7 22 hex chars = 5 registers");
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].text, "Odd byte count: the last byte has no partner and is ignored.");
  EXPECT_EQ(s.notes[1].text, "Length mismatch: 5 registers pasted, the map covers 4 from 0. 1 trailing register is not in the map.");
  EXPECT_EQ(s.rows[0].value, "21.5");
  EXPECT_EQ(s.rows[1].value, "10");
  EXPECT_EQ(s.rows[2].status, (RowStatus{RowStatus::Kind::Invalid, "sentinel 32767"}));

  DecoderState one;
  decode_against_map(one, Bytes{7}, map, AddressNotation::Protocol);
  EXPECT_EQ(one.header_text, "positional blob \u00B7 2 hex chars = 0 registers");

  DecoderState exc;
  // The CRC bytes are wrong, and classify_frame returns None for these same bytes, yet the map
  // path still reads them as an exception. The mismatch shows in the header with warning severity,
  // and no rows are made because an exception carries no registers.
  decode_against_map(exc, Bytes{0x1E, 0x83, 0x02, 0, 0}, map, AddressNotation::Protocol);
  EXPECT_EQ(exc.header_text, "RTU exception frame \u00B7 unit 30 \u00B7 FC03 \u2192 02 Illegal data address \u00B7 CRC mismatch");
  EXPECT_EQ(exc.header_severity, korv::Severity::warning);
  EXPECT_TRUE(exc.rows.empty());

  DecoderState tcp;
  decode_against_map(tcp, mbap_frame_with_pdu(42, 1, Bytes{3, 4, 0x7F, 0xC0, 0, 0}), map, AddressNotation::Protocol);
  EXPECT_EQ(tcp.header_text, "Modbus TCP response \u00B7 tid 42 \u00B7 unit 1 \u00B7 FC03 \u00B7 2 registers");

  DecoderState nan;
  // With the first register at 1, the two words land on 1 and 2, exactly flow's place. 0x7FC00000
  // is a NaN, so flow is invalid, while temp_room on 0 lies before the data.
  nan.first_register = 1;
  decode_against_map(nan, Bytes{0x7F, 0xC0, 0, 0}, map, AddressNotation::Protocol);
  EXPECT_EQ(nan.rows[0].status.kind, RowStatus::Kind::NotApplicable);
  EXPECT_EQ(nan.rows[0].status.reason, "before first");
  EXPECT_EQ(nan.rows[1].status, (RowStatus{RowStatus::Kind::Invalid, "NaN"}));
}

// A read reply is matched against the table its function code reads: FC04's words are input
// registers from the first register (given by the request when the traffic view opened it), in
// that table's notation; FC03's holding registers; a blob both, as before.
TEST(DecoderMapPath, AReplyIsMatchedAgainstItsOwnTable) {
  // Adds an input table that overlaps the holding addresses: a float on 0 and 1 and a word on 2,
  // three words in all. A decoder that ignored the function code would mix the two tables' rows.
  DeviceMap map = bench_map();
  MapRegister in_freq;
  in_freq.address = 0;
  in_freq.name = "in_freq";
  in_freq.kind = RegisterKind::Input;
  in_freq.type = DataType::of(DataTypeKind::F32);
  in_freq.unit = "Hz";
  MapRegister in_state;
  in_state.address = 2;
  in_state.name = "in_state";
  in_state.kind = RegisterKind::Input;
  map.registers.push_back(in_freq);
  map.registers.push_back(in_state);
  // 0x4247EB85 is the float 49.98 for in_freq, and 0x8000 is left for in_state.
  const Bytes words{0x42, 0x47, 0xEB, 0x85, 0x80, 0x00};
  // Builds a read reply's PDU: function code, byte count (6 here), then the words. Only the
  // function code differs between the replies.
  const auto pdu = [&](std::uint8_t function) {
    Bytes b{function, static_cast<std::uint8_t>(words.size())};
    b.insert(b.end(), words.begin(), words.end());
    return b;
  };
  const auto names = [](const DecoderState& s) {
    std::vector<std::string> out;
    for (const auto& r : s.rows) out.push_back(r.name);
    return out;
  };
  // Both framings carry the same PDU and must give the same rows.
  for (const bool tcp : {false, true}) {
    DecoderState in;
    in.map_name = "plc.mbmap.json";
    const Bytes reply = tcp ? mbap_frame_with_pdu(9, 1, pdu(4)) : rtu_frame_with_crc(1, pdu(4));
    decode_against_map(in, reply, map, AddressNotation::Modicon);
    EXPECT_EQ(names(in), (std::vector<std::string>{"in_freq", "in_state"})) << tcp;
    EXPECT_EQ(in.rows[0].value, "49.98") << tcp;
    EXPECT_EQ(in.rows[1].hex, "8000") << tcp;
    EXPECT_TRUE(in.notes.empty()) << "3 words, as the input registers take: " << (in.notes.empty() ? "" : in.notes[0].text);
    EXPECT_EQ(in.first_table, RegisterKind::Input);
    // Input register 0 is written 30001 in Modicon notation.
    EXPECT_EQ(in.first_register_text, "30001") << "the field in the input table's notation";

    DecoderState holding;
    decode_against_map(holding, tcp ? mbap_frame_with_pdu(9, 1, pdu(3)) : rtu_frame_with_crc(1, pdu(3)), map,
                       AddressNotation::Modicon);
    EXPECT_EQ(names(holding), (std::vector<std::string>{"temp_room", "flow", "aux"})) << tcp;
    EXPECT_EQ(holding.first_table, RegisterKind::Holding);
  }
  // The request's start address: words from input register 1 on.
  DecoderState from1;
  // One word placed on input register 1: in_freq starts at 0, before it, and in_state on 2 is past
  // it. From 1 the input table expects registers 1 and 2, hence one missing.
  from1.first_register = 1;
  decode_against_map(from1, rtu_frame_with_crc(1, Bytes{4, 2, 0x80, 0x00}), map, AddressNotation::Protocol);
  ASSERT_EQ(from1.rows.size(), 2u);
  EXPECT_EQ(from1.rows[0].status.reason, "before first");
  EXPECT_EQ(from1.rows[1].status.reason, "not in blob");
  ASSERT_EQ(from1.notes.size(), 1u);
  EXPECT_EQ(from1.notes[0].text,
            "Length mismatch: 1 register pasted, the map expects 2 from 1. The last 1 is missing; check the block "
            "length the gateway publishes.");
  // A blob names no table: both, as before.
  DecoderState blob;
  decode_against_map(blob, words, map, AddressNotation::Protocol);
  EXPECT_EQ(names(blob), (std::vector<std::string>{"temp_room", "flow", "aux", "in_freq", "in_state"}));
  // A map without the reply's table says so.
  DecoderState none;
  none.map_name = "bench.mbmap.json";
  decode_against_map(none, rtu_frame_with_crc(1, pdu(4)), bench_map(), AddressNotation::Protocol);
  ASSERT_EQ(none.notes.size(), 1u);
  EXPECT_EQ(none.notes[0].text, "bench.mbmap.json has no input registers; pick another map.");
  EXPECT_TRUE(none.rows.empty());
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
  // Emptying the notes by hand makes the cache visible: a repeated decode would put the note back,
  // while a cache hit leaves the list empty.
  s.notes.clear();
  decode_against_map(s, Bytes{0, 1}, coils, AddressNotation::Protocol);
  EXPECT_TRUE(s.notes.empty()) << "the same bytes, map, first and notation are cached";
  // Only the notation differs now, which is enough to decode again.
  decode_against_map(s, Bytes{0, 1}, coils, AddressNotation::OneBased);
  EXPECT_EQ(s.notes.size(), 1u);
}

// The parsed result and the invalid flag are kept apart, so a typing error never moves the first
// register. 40011 is holding address 10, as 40001 stands for 0.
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
  // Blank text is not an error: it sets the first register back to 0 and clears the flag left by
  // the bad entry.
  s.first_register_text = "  ";
  edit_first_register(s, AddressNotation::Modicon);
  EXPECT_EQ(s.first_register, 0);
  EXPECT_FALSE(s.first_register_invalid);
}

}  // namespace
}  // namespace mb::ui
