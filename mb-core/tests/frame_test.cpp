/*
 * Tests the path from bytes to Modbus frames and back: the CRC, the RTU and MBAP framing, the
 * dissector that explains a frame row by row, and the parsing of pasted hex text. The decoders and
 * the dissector treat bad input differently: a decoder returns one error, while the dissector
 * lists what it could read and adds rows for what is missing or left over. Most tests write their
 * bytes as hex text and compare against literal results, so the expected values do not depend on
 * the code under test.
 */
#include <gtest/gtest.h>

#include "korv/crc16.hpp"
#include "mb/decoder.hpp"
#include "mb/frame.hpp"
#include "test_bytes.hpp"

using namespace mb;
using mb_test::hex;

// No bytes at all gives 0xFFFF, the starting value, which shows that nothing is applied to the CRC
// at the end.
TEST(Crc16, KnownValues) {
  struct Case {
    std::string_view bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"11 03 00 6B 00 03", 0x8776},
      {"01 03 00 00 00 0A", 0xCDC5},
      {"31 32 33 34 35 36 37 38 39", 0x4B37},  // the check value of CRC-16/MODBUS
      {"", 0xFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::crc16_modbus(hex(c.bytes)), c.crc) << c.bytes;
  const auto all = hex("11 03 00 6B 00 03");
  // The running CRC can be fed in pieces: starting from 0xFFFF, three bytes and then the other
  // three must give the same 0x8776 as the whole in one call.
  const auto half = korv::crc16_modbus_update(0xFFFF, std::span(all).first(3));
  EXPECT_EQ(korv::crc16_modbus_update(half, std::span(all).subspan(3)), 0x8776);
}

// The CRC goes on the wire low byte first, so 0x8776 appears as 76 87. The frame is built by two
// routes, from raw PDU bytes and from a request, and both must agree.
TEST(Rtu, BuildAndDecode) {
  const auto frame = rtu_frame_with_crc(0x11, hex("03 00 6B 00 03"));
  EXPECT_EQ(hex_pairs_text(frame), "11 03 00 6B 00 03 76 87");
  EXPECT_EQ(encode_rtu_frame(0x11, ModbusRequest::read(RequestKind::ReadHoldingRegisters, 0x6B, 3)), frame);

  const auto decoded = decode_rtu_frame(frame);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->unit, 0x11);
  EXPECT_EQ(hex_pairs_text(decoded->pdu), "03 00 6B 00 03");

  auto bad = frame;
  // The last byte is the high half of the CRC, so changing 87 to 88 turns the received value into
  // 0x8876 while the computed one stays 0x8776.
  bad.back() = 0x88;
  EXPECT_EQ(decode_rtu_frame(bad).error(), FrameError::crc_mismatch(0x8776, 0x8876));
  EXPECT_EQ(decode_rtu_frame(bad).error().text(), "CRC mismatch: computed 0x8776, received 0x8876");

  EXPECT_EQ(decode_rtu_frame(hex("11 03 00")).error(), FrameError::too_short());
  EXPECT_EQ(FrameError::too_short().text(), "frame too short");
  // Four bytes is the shortest frame that decodes: unit, function code and two CRC bytes. That
  // leaves a PDU of one byte.
  const auto four = rtu_frame_with_crc(1, hex("07"));
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(decode_rtu_frame(four)->pdu.size(), 1u);
}

// The length field counts the unit id and the PDU, not the six bytes up to and including itself:
// here 1 + 5 = 6.
TEST(Mbap, BuildAndDecode) {
  const auto frame = encode_mbap_frame(0x1234, 0x11, ModbusRequest::read(RequestKind::ReadHoldingRegisters, 100, 10));
  EXPECT_EQ(hex_pairs_text(frame), "12 34 00 00 00 06 11 03 00 64 00 0A");
  const auto decoded = decode_mbap_frame(frame);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->transaction, 0x1234);
  EXPECT_EQ(decoded->unit, 0x11);
  EXPECT_EQ(hex_pairs_text(decoded->pdu), "03 00 64 00 0A");

  EXPECT_EQ(decode_mbap_frame(hex("00 01 00 01 00 06 11 03 00 64 00 0A")).error().text(), "MBAP protocol id 1, expected 0");
  EXPECT_EQ(decode_mbap_frame(hex("00 01 00 00 00 07 11 03 00 64 00 0A")).error().text(),
            "MBAP length 7, but 6 bytes follow");
  // Length 1 agrees with the single byte that follows, but that byte is the unit id and no PDU is
  // left, so the frame is too short.
  EXPECT_EQ(decode_mbap_frame(hex("00 01 00 00 00 01 11")).error(), FrameError::too_short());
}

namespace {

// One expected dissector row. start and end are byte offsets, with end one past the last byte, so
// a row with start equal to end covers no bytes and marks a place where data is missing.
struct Row {
  std::string_view name;
  std::string_view value;
  std::size_t start;
  std::size_t end;
};

void expect_rows(const std::vector<FrameField>& got, const std::vector<Row>& want, std::string_view what) {
  // A wrong row count ends the comparison here, before got could be indexed past its end. ASSERT
  // returns from this helper only, so the caller goes on to its next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << what << " row " << i;
    EXPECT_EQ(got[i].value, want[i].value) << what << " row " << i;
    EXPECT_EQ(got[i].start, want[i].start) << what << " row " << i;
    EXPECT_EQ(got[i].end, want[i].end) << what << " row " << i;
  }
}

// Dissects a bare PDU, so offsets count from the function code. A null request makes the bytes
// read as a request; a non-null one makes them read as the reply to it.
std::vector<FrameField> dissect_pdu(std::string_view pdu, const ModbusRequest* request) {
  const auto bytes = hex(pdu);
  FrameDissection d(bytes);
  dissect_frame(d, 0, bytes.size(), request);
  return d.fields;
}

}  // namespace

TEST(Dissector, PduRows) {
  // A read reply carries no addresses, so the dissector takes them from the request: with a read
  // of 2 registers from 7, the reply's words are labelled 7 and 8.
  const auto read7 = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 7, 2);
  const auto coils = ModbusRequest::read(RequestKind::ReadCoils, 100, 10);
  const auto write = ModbusRequest::write_multiple_registers(10, {1, 2});
  struct Case {
    std::string_view pdu;
    const ModbusRequest* request;
    std::vector<Row> rows;
  };
  // The same function code gives different rows as a request and as a reply: 03 shows an address
  // and a quantity in one, a byte count and registers in the other. An exception is recognised by
  // the high bit of the code, 0x83 being 0x80 + 0x03, even with no request given. Register values
  // are shown unsigned and signed, so 0xFFFE reads 65534 / -2. Bit rows name eight addresses for
  // each byte, so a read of 10 coils from 100 is labelled up to 115. When a byte count promises
  // more than arrived, the registers present are still listed before the Truncated row.
  const Case cases[] = {
      {"03 00 64 00 0A", nullptr,
       {{"Function", "0x03 Read holding registers", 0, 1},
        {"Start address", "100 (0x0064)", 1, 3},
        {"Quantity", "10 (0x000A)", 3, 5}}},
      {"03 00 64 00 0A 99", nullptr,
       {{"Function", "0x03 Read holding registers", 0, 1},
        {"Start address", "100 (0x0064)", 1, 3},
        {"Quantity", "10 (0x000A)", 3, 5},
        {"Extra", "1 unexpected bytes", 5, 6}}},
      {"03 04 00 01 FF FE", &read7,
       {{"Function", "0x03 Read holding registers", 0, 1},
        {"Byte count", "4", 1, 2},
        {"Register", "7: 0x0001 = 1 / 1", 2, 4},
        {"Register", "8: 0xFFFE = 65534 / -2", 4, 6}}},
      {"03 06 00 01 FF FE", &read7,
       {{"Function", "0x03 Read holding registers", 0, 1},
        {"Byte count", "6", 1, 2},
        {"Register", "7: 0x0001 = 1 / 1", 2, 4},
        {"Register", "8: 0xFFFE = 65534 / -2", 4, 6},
        {"Truncated", "frame ends early", 6, 6}}},
      {"03", &read7, {{"Function", "0x03 Read holding registers", 0, 1}, {"Truncated", "frame ends early", 1, 1}}},
      {"01 02 05 80", &coils,
       {{"Function", "0x01 Read coils", 0, 1},
        {"Byte count", "2", 1, 2},
        {"Bits", "100..107: 00000101 (LSB first)", 2, 3},
        {"Bits", "108..115: 10000000 (LSB first)", 3, 4}}},
      {"06 00 01 12", nullptr,
       {{"Function", "0x06 Write single register", 0, 1},
        {"Address", "1 (0x0001)", 1, 3},
        {"Truncated", "1 unexpected bytes", 3, 4},
        {"Truncated", "frame ends early", 4, 4}}},
      {"05 00 11 FF 00", nullptr,
       {{"Function", "0x05 Write single coil", 0, 1}, {"Address", "17 (0x0011)", 1, 3}, {"Value", "FF00 (ON)", 3, 5}}},
      {"05 00 11 12 34", nullptr,
       {{"Function", "0x05 Write single coil", 0, 1}, {"Address", "17 (0x0011)", 1, 3}, {"Value", "1234 (invalid)", 3, 5}}},
      {"83 02 05", nullptr,
       {{"Function", "0x83 exception to Read holding registers", 0, 1},
        {"Exception code", "0x02 Illegal data address", 1, 2},
        {"Truncated", "1 unexpected bytes", 2, 3}}},
      {"83", nullptr,
       {{"Function", "0x83 exception to Read holding registers", 0, 1}, {"Truncated", "frame ends early", 1, 1}}},
      {"2B 0E 01", nullptr, {{"Function", "0x2B Unknown function", 0, 1}, {"Data", "2 bytes", 1, 3}}},
      {"17", nullptr, {{"Function", "0x17 Read/write multiple registers", 0, 1}}},
      {"10 00 0A 00 02 04 00 01 00 02", nullptr,
       {{"Function", "0x10 Write multiple registers", 0, 1},
        {"Start address", "10 (0x000A)", 1, 3},
        {"Quantity", "2 (0x0002)", 3, 5},
        {"Byte count", "4", 5, 6},
        {"Value", "10: 0x0001 = 1 / 1", 6, 8},
        {"Value", "11: 0x0002 = 2 / 2", 8, 10}}},
      {"10 00 0A 00 02 04 00 01 00", nullptr,
       {{"Function", "0x10 Write multiple registers", 0, 1},
        {"Start address", "10 (0x000A)", 1, 3},
        {"Quantity", "2 (0x0002)", 3, 5},
        {"Byte count", "4", 5, 6},
        {"Value", "10: 0x0001 = 1 / 1", 6, 8},
        {"Extra", "1 unexpected bytes", 8, 9}}},
      {"10 00 0A 00 02", &write,
       {{"Function", "0x10 Write multiple registers", 0, 1},
        {"Start address", "10 (0x000A)", 1, 3},
        {"Quantity", "2 (0x0002)", 3, 5}}},
      {"0F 00 13 00 0A 02 CD 01", nullptr,
       {{"Function", "0x0F Write multiple coils", 0, 1},
        {"Start address", "19 (0x0013)", 1, 3},
        {"Quantity", "10 (0x000A)", 3, 5},
        {"Byte count", "2", 5, 6},
        {"Coils", "19..26: 11001101 (LSB first)", 6, 7},
        {"Coils", "27..34: 00000001 (LSB first)", 7, 8}}},
      {"0F 00 13 00 0A", nullptr,
       {{"Function", "0x0F Write multiple coils", 0, 1},
        {"Start address", "19 (0x0013)", 1, 3},
        {"Quantity", "10 (0x000A)", 3, 5},
        {"Truncated", "frame ends early", 5, 5}}},
  };
  for (const auto& c : cases) expect_rows(dissect_pdu(c.pdu, c.request), c.rows, c.pdu);
}

TEST(Dissector, WholeFrames) {
  const auto request = ModbusRequest::read(RequestKind::ReadHoldingRegisters, 7, 2);
  // Offsets now count from the start of the frame, so the function code sits at 7, after the seven
  // header bytes. The length of 7 is the unit id plus six PDU bytes.
  expect_rows(dissect_mbap_frame(hex("00 2A 00 00 00 07 11 03 04 00 01 FF FE"), &request),
              {{"Transaction", "42", 0, 2},
               {"Protocol", "0 (Modbus)", 2, 4},
               {"Length", "7", 4, 6},
               {"Unit id", "17 (0x11)", 6, 7},
               {"Function", "0x03 Read holding registers", 7, 8},
               {"Byte count", "4", 8, 9},
               {"Register", "7: 0x0001 = 1 / 1", 9, 11},
               {"Register", "8: 0xFFFE = 65534 / -2", 11, 13}},
              "mbap reply");
  // A wrong protocol id and a wrong length are noted in their rows and dissection carries on,
  // where decode_mbap_frame would return an error.
  expect_rows(dissect_mbap_frame(hex("00 01 00 05 00 09 00"), nullptr),
              {{"Transaction", "1", 0, 2},
               {"Protocol", "5 (not Modbus)", 2, 4},
               {"Length", "9 (but 1 bytes follow)", 4, 6},
               {"Unit id", "0 (broadcast)", 6, 7},
               {"Truncated", "frame ends early", 7, 7}},
              "mbap header only");
  // Three bytes cannot hold the header, so they become a single row and no field is split out of
  // them.
  expect_rows(dissect_mbap_frame(hex("00 01 00"), nullptr), {{"Truncated", "3 unexpected bytes", 0, 3}}, "short mbap");

  auto rtu = hex("11 03 00 6B 00 03 76 87");
  expect_rows(dissect_rtu_frame(rtu, nullptr),
              {{"Slave address", "17 (0x11)", 0, 1},
               {"Function", "0x03 Read holding registers", 1, 2},
               {"Start address", "107 (0x006B)", 2, 4},
               {"Quantity", "3 (0x0003)", 4, 6},
               {"CRC", "8776 ok", 6, 8}},
              "rtu");
  // Zeroing the high CRC byte makes the received value 0076. The CRC row comes last, which is why
  // back() finds it.
  rtu[7] = 0x00;
  EXPECT_EQ(dissect_rtu_frame(rtu, nullptr).back().value, "received 0076, computed 8776: mismatch");
  expect_rows(dissect_rtu_frame({}, nullptr), {{"Truncated", "frame ends early", 0, 0}}, "empty rtu");
}

// The one test of "the last two bytes are the CRC": four bytes or more, low byte first.
TEST(RtuCrc, TheLastTwoBytesAgainstTheRest) {
  const std::vector<std::uint8_t> good = rtu_frame_with_crc(0x0A, std::vector<std::uint8_t>{0x06, 0x00, 0x03, 0xFF, 0x4C});
  // Fixes the CRC's high byte as a literal, so the expected values in the table rest on a known
  // number and not just on the builder.
  ASSERT_EQ(good.back(), 0xB4);
  std::vector<std::uint8_t> bad = good;
  bad.back() = 0xB5;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool some;
    bool matches;
    std::uint16_t computed, received;
  };
  // The third frame is an exception reply, 0x83 with code 02, whose bytes F1 37 read as 0x37F1.
  // With fewer than four bytes there is no CRC to speak of: rtu_crc_of is empty and
  // rtu_crc_matches is false.
  const Case cases[] = {
      {good, true, true, 0xB438, 0xB438},
      {bad, true, false, 0xB438, 0xB538},
      {{0x1E, 0x83, 0x02, 0xF1, 0x37}, true, true, 0x37F1, 0x37F1},
      {{0x01, 0x03, 0x02}, false, false, 0, 0},
      {{}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto crc = rtu_crc_of(c.bytes);
    EXPECT_EQ(crc.has_value(), c.some) << c.bytes.size();
    EXPECT_EQ(rtu_crc_matches(c.bytes), c.matches) << c.bytes.size();
    // The computed and received values of the short frames are placeholders; skipping them also
    // avoids dereferencing an empty optional.
    if (!crc) continue;
    EXPECT_EQ(crc->computed, c.computed) << c.bytes.size();
    EXPECT_EQ(crc->received, c.received) << c.bytes.size();
  }
  // The decoder has to report the same pair of values as rtu_crc_of, and call the same three-byte
  // input too short.
  EXPECT_EQ(decode_rtu_frame(bad).error(), FrameError::crc_mismatch(0xB438, 0xB538));
  EXPECT_EQ(decode_rtu_frame(std::vector<std::uint8_t>{1, 3, 2}).error(), FrameError::too_short());
}

TEST(HexText, PairsLineAndPaste) {
  EXPECT_EQ(hex_pairs_text(std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x0A}), "01 03 00 0A");
  EXPECT_EQ(hex_pairs_text({}), "");
  EXPECT_EQ(serial_line_text(8, Parity::None, 1), "8N1");
  EXPECT_EQ(serial_line_text(7, Parity::Even, 2), "7E2");
  EXPECT_EQ(serial_line_text(8, Parity::Odd, 1), "8O1");

  struct Case {
    std::string_view text;
    std::string_view bytes;  // or the error
    bool ok;
  };
  // Spaces, commas, dashes, colons, semicolons, underscores and line ends may separate digits, and
  // a 0x prefix is dropped in either case. Positions start at 1, so the g in "01 0g" is at 5, and
  // only the first bad character is named. An odd digit count is refused with the count. The byte
  // FF is not valid UTF-8, so the message shows a question mark in its place.
  const Case cases[] = {
      {"0x01 0x03, 00-0A", "01 03 00 0A", true},
      {"01:03;0a_0B\t\r\n\f", "01 03 0A 0B", true},
      {"", "", true},
      {"0X1f", "1F", true},
      {"01 0g", "Not hex: \u201Cg\u201D at position 5", false},
      {"013", "3 hex digits: odd, a nibble is missing", false},
      {"\u00E901", "Not hex: \u201C\u00E9\u201D at position 1", false},
      {"01 \u00E9", "Not hex: \u201C\u00E9\u201D at position 4", false},
      {"\u00E9\u00E9 01 z", "Not hex: \u201C\u00E9\u201D at position 1", false},
      {"01 \xFF", "Not hex: \u201C?\u201D at position 4", false},
      {"ab \u20AC", "Not hex: \u201C\u20AC\u201D at position 4", false},
  };
  for (const auto& c : cases) {
    const auto r = parse_hex_frame_text(c.text);
    if (c.ok) {
      // r.error() is read only if the assertion fails, so a successful result is never asked for
      // its error.
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
      EXPECT_EQ(hex_pairs_text(*r), c.bytes);
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error(), c.bytes);
    }
  }
  // Positions count characters, not bytes.
  EXPECT_EQ(parse_hex_frame_text("01 \u00E9\u00E9").error(), "Not hex: \u201C\u00E9\u201D at position 4");
  EXPECT_EQ(parse_hex_frame_text("\u00B5 01").error(), "Not hex: \u201C\u00B5\u201D at position 1");
  // The separator counts towards the position: four digits and a space put the sign at 6.
  EXPECT_EQ(parse_hex_frame_text("0102 \u00B5").error(), "Not hex: \u201C\u00B5\u201D at position 6");
}
