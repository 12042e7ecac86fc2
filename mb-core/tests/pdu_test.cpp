/*
 * Pins the Modbus PDU layer with tables of hex bytes and exact texts. Requests are encoded by
 * request_pdu and read back by decode_request_pdu, while check_reply_pdu judges a reply against
 * the request that caused it. Expected errors are compared as whole sentences, so the tables fix
 * both the wording and which check reports first when several would fail. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include "mb/decoder.hpp"
#include "mb/pdu.hpp"
#include "test_bytes.hpp"

using namespace mb;
using mb_test::hex;

namespace {

ModbusRequest read_hr(std::uint16_t a, std::uint16_t q) { return ModbusRequest::read(RequestKind::ReadHoldingRegisters, a, q); }

}  // namespace

// Addresses and quantities go out high byte first, so address 100 is 00 64. Coils are packed with
// the first one in the lowest bit: true, false, true, true, false, false, true, true gives
// 1+4+8+64+128 = CD, and the remaining two coils give 01. Nine coils therefore need two data
// bytes, the second holding just the ninth.
TEST(Encode, RequestPdus) {
  struct Case {
    ModbusRequest request;
    std::string_view bytes;
  };
  const Case cases[] = {
      {read_hr(100, 10), "03 00 64 00 0A"},
      {ModbusRequest::read(RequestKind::ReadCoils, 0, 1), "01 00 00 00 01"},
      {ModbusRequest::read(RequestKind::ReadDiscreteInputs, 5, 16), "02 00 05 00 10"},
      {ModbusRequest::read(RequestKind::ReadInputRegisters, 0xFFFF, 1), "04 FF FF 00 01"},
      {ModbusRequest::write_single_coil(7, true), "05 00 07 FF 00"},
      {ModbusRequest::write_single_coil(7, false), "05 00 07 00 00"},
      {ModbusRequest::write_single_register(40, 1234), "06 00 28 04 D2"},
      {ModbusRequest::write_multiple_coils(19, {true, false, true, true, false, false, true, true, true, false}),
       "0F 00 13 00 0A 02 CD 01"},
      {ModbusRequest::write_multiple_coils(0, {false, false, false, false, false, false, false, false, true}),
       "0F 00 00 00 09 02 00 01"},
      {ModbusRequest::write_multiple_registers(1, {0x000A, 0x0102}), "10 00 01 00 02 04 00 0A 01 02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_pairs_text(request_pdu(c.request)), c.bytes) << request_short_label(c.request);
  }
}

// The limit is on the last address touched, not on address plus quantity: 65500 with 36 registers
// ends at 65535 and is accepted, while 100 registers would end at 65599. The quantity must be 1 to
// 123, so both an empty list and 124 values are refused, with the limit carried in the error.
TEST(Encode, WriteRegistersRequestBounds) {
  EXPECT_EQ(write_registers_request(0, {}).error(), RequestError::quantity_error(123, 0));
  EXPECT_EQ(write_registers_request(0, std::vector<std::uint16_t>(124)).error(), RequestError::quantity_error(123, 124));
  EXPECT_EQ(write_registers_request(65500, std::vector<std::uint16_t>(100)).error(),
            RequestError::address_overflow(65500, 100));
  ASSERT_TRUE(write_registers_request(65500, std::vector<std::uint16_t>(36)).has_value());
  EXPECT_EQ(write_registers_request(0, std::vector<std::uint16_t>(123))->registers.size(), 123u);
  EXPECT_EQ(RequestError::address_overflow(65500, 100).text(), "address 65500 + quantity 100 runs past 65535");
}

// The multiple-write rows fix an order of checks: byte count against quantity, then PDU length,
// then the quantity limit. Quantity 0x80 with byte count 0 reports the expected 256, and quantity
// 0x7C with byte count F8 reports the expected length 6+248 = 254, though both quantities exceed
// 123. Quantity 0 with byte count 0 and length 6 passes the first two checks and so reaches the
// quantity error.
TEST(Decode, ServerSideRequests) {
  struct Case {
    std::string_view pdu;
    std::string_view error;  // empty: decodes
  };
  const Case cases[] = {
      {"", "empty PDU"},
      {"01 00 00 07 D1", "quantity 2001 outside 1..=2000"},
      {"01 00 00 07 D0", ""},
      {"03 00 00 00 7E", "quantity 126 outside 1..=125"},
      {"03 00 00 00 00", "quantity 0 outside 1..=125"},
      {"03 FF FF 00 02", "address 65535 + quantity 2 runs past 65535"},
      {"03 FF FF 00 01", ""},
      {"05 00 01 12 34", "coil value 0x1234 is neither FF00 nor 0000"},
      {"05 00 01 FF 00", ""},
      {"06 FF FF 12 34", ""},
      {"10 00 00 00 02 04 00 01", "PDU length 8, expected 10"},
      {"10 00 00 00 80 00", "byte count 0, expected 256"},
      {"2B 0E 01", "unsupported function code 0x2B"},
      {"03 00", "PDU length 2, expected 5"},
      {"03 00 00 00 01 00", "PDU length 6, expected 5"},
      {"0F 00 00 00 01", "PDU length 5, expected 6"},
      {"0F 00 00 00 00 00", "quantity 0 outside 1..=1968"},
      {"10 00 00 00 7C F8", "PDU length 6, expected 254"},
      {"0F 00 13 00 0A 02 CD 01", ""},
  };
  for (const auto& c : cases) {
    auto r = decode_request_pdu(hex(c.pdu));
    if (c.error.empty()) {
      // The streamed message is evaluated on failure alone, which is why r.error() may stand here:
      // it is reached just when r holds no value.
      EXPECT_TRUE(r.has_value()) << c.pdu << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value()) << c.pdu;
      EXPECT_EQ(r.error().text(), c.error) << c.pdu;
    }
  }
  // The two data bytes hold 16 bits but the quantity is 10, so the six padding bits must not turn
  // up as extra coils.
  const auto coils = decode_request_pdu(hex("0F 00 13 00 0A 02 CD 01"));
  EXPECT_EQ(*coils, ModbusRequest::write_multiple_coils(19, {true, false, true, true, false, false, true, true, true, false}));
}

// Mostly edge sizes: 2000 coils read, 125 registers read, and 1968 coils or 123 registers written,
// each of the last two filling 246 data bytes. The write at 65413 ends exactly on address 65535.
// Comparing whole requests catches a field that is encoded but lost on decoding.
TEST(Decode, RoundTripOfEveryKind) {
  const ModbusRequest requests[] = {
      ModbusRequest::read(RequestKind::ReadCoils, 3, 2000),
      ModbusRequest::read(RequestKind::ReadDiscreteInputs, 0, 1),
      read_hr(65410, 125),
      ModbusRequest::read(RequestKind::ReadInputRegisters, 9, 3),
      ModbusRequest::write_single_coil(1, true),
      ModbusRequest::write_single_register(2, 0xFFFF),
      ModbusRequest::write_multiple_coils(10, std::vector<bool>(1968, true)),
      ModbusRequest::write_multiple_registers(65413, std::vector<std::uint16_t>(123, 7)),
  };
  for (const auto& r : requests) {
    const auto decoded = decode_request_pdu(request_pdu(r));
    ASSERT_TRUE(decoded.has_value()) << request_short_label(r) << ": " << decoded.error().text();
    EXPECT_EQ(*decoded, r);
  }
}

// An exception reply carries the request's function code with the high bit set, so 83 answers
// function 3, and 84 to the same request is a wrong function. Byte count is checked before length:
// 01 01 FF is wrong in both and reports the count. A lone 01 has no count to read, so its length
// is reported. Length also comes before the echo comparison. An exception still yields a reply
// value, while the other failures give None.
TEST(Reply, ChecksInTheirOrder) {
  const auto coils10 = ModbusRequest::read(RequestKind::ReadCoils, 0, 10);
  struct Case {
    ModbusRequest request;
    std::string_view pdu;
    std::string_view outcome;
    std::string_view reply;
  };
  const Case cases[] = {
      {read_hr(0, 1), "83 02", "exception 02 (Illegal data address)", "Some(Exception { function: 3, code: IllegalDataAddress })"},
      {read_hr(0, 1), "83 02 00", "PDU length 3, expected 2", "None"},
      {ModbusRequest::read(RequestKind::ReadInputRegisters, 0, 1), "84 07", "exception 07 (Non-standard exception)",
       "Some(Exception { function: 4, code: Other(7) })"},
      {read_hr(0, 1), "84 02", "function code 0x84 in reply, expected 0x03", "None"},
      {read_hr(0, 2), "", "empty PDU", "None"},
      {coils10, "01 01 FF", "byte count 1, expected 2", "None"},
      {coils10, "01 02 FF", "PDU length 3, expected 4", "None"},
      {coils10, "01", "PDU length 1, expected 4", "None"},
      {coils10, "01 02 FF 03", "ok", "Some(Bits([true, true, true, true, true, true, true, true, true, true]))"},
      {read_hr(7, 2), "03 04 00 01 FF FE", "ok", "Some(Registers([1, 65534]))"},
      {ModbusRequest::write_single_coil(3, false), "05 00 03 FF 00", "reply does not echo the request", "None"},
      {ModbusRequest::write_single_coil(3, false), "05 00 03 00 00", "ok", "Some(WriteSingleCoil { addr: 3, on: false })"},
      {ModbusRequest::write_single_coil(3, true), "05 00 03 FF 00 00", "PDU length 6, expected 5", "None"},
      {ModbusRequest::write_single_register(40, 1234), "06 00 28 04 D2", "ok",
       "Some(WriteSingleRegister { addr: 40, value: 1234 })"},
      {ModbusRequest::write_single_register(40, 1234), "06 00 28 04 D3", "reply does not echo the request", "None"},
      {ModbusRequest::write_multiple_registers(10, {1, 2, 3}), "10 00 0A 00 03", "ok",
       "Some(WriteMultiple { addr: 10, qty: 3 })"},
      {ModbusRequest::write_multiple_registers(10, {1, 2, 3}), "10 00 0B 00 03", "reply does not echo the request", "None"},
      {ModbusRequest::write_multiple_registers(10, {1, 2, 3}), "10 00 0A 00 02", "reply does not echo the request", "None"},
      {ModbusRequest::write_multiple_coils(1, {true, false}), "0F 00 01 00 02", "ok", "Some(WriteMultiple { addr: 1, qty: 2 })"},
  };
  for (const auto& c : cases) {
    const auto check = check_reply_pdu(c.request, hex(c.pdu));
    // The 1000 is the timeout in milliseconds that a no-reply text would show; no row here expects
    // that text, so the number does not matter.
    EXPECT_EQ(outcome_text(check.outcome, 1000), c.outcome) << c.pdu;
    EXPECT_EQ(reply_debug(check.reply), c.reply) << c.pdu;
  }
  // The largest register read: 125 registers take 250 data bytes, which still fits the one-byte
  // count, and two header bytes make the PDU 252 long.
  const std::vector<std::uint8_t> big(252, 0);
  auto pdu = big;
  pdu[0] = 3;
  pdu[1] = 250;
  const auto check = check_reply_pdu(read_hr(0, 125), pdu);
  EXPECT_EQ(check.outcome, ExchangeOutcome::ok());
  EXPECT_EQ(std::get<ReplyRegisters>(*check.reply).values.size(), 125u);
}

TEST(Texts, LabelsOutcomesAndExceptionNames) {
  EXPECT_EQ(request_short_label(read_hr(100, 10)), "Read HR 100..109 (10)");
  EXPECT_EQ(request_short_label(ModbusRequest::read(RequestKind::ReadCoils, 0, 1)), "Read CO 0..0 (1)");
  EXPECT_EQ(request_short_label(ModbusRequest::read(RequestKind::ReadDiscreteInputs, 0, 0)), "Read DI 0..0 (0)");
  EXPECT_EQ(request_short_label(ModbusRequest::read(RequestKind::ReadInputRegisters, 65535, 2)), "Read IR 65535..65536 (2)");
  EXPECT_EQ(request_short_label(ModbusRequest::write_single_coil(17, true)), "Write CO 17 = ON");
  EXPECT_EQ(request_short_label(ModbusRequest::write_single_register(40, 1234)), "Write HR 40 = 1234 (0x04D2)");
  EXPECT_EQ(request_short_label(ModbusRequest::write_multiple_registers(40, {1, 2, 3})), "Write HR\u00D7N 40..42 (3)");
  EXPECT_EQ(request_short_label(ModbusRequest::write_multiple_coils(1, {true})), "Write CO\u00D7N 1..1 (1)");

  EXPECT_EQ(outcome_text(ExchangeOutcome::no_reply(), 250), "no reply in 250 ms");
  EXPECT_EQ(outcome_text(ExchangeOutcome::crc_mismatch(0x8776, 0x0087), 0), "CRC mismatch (computed 8776, received 0087)");
  EXPECT_EQ(outcome_text(ExchangeOutcome::failed("frame too short"), 0), "frame too short");
  EXPECT_EQ(RequestError::coil_value(0x00FF).text(), "coil value 0x00FF is neither FF00 nor 0000");

  const std::pair<int, std::string_view> names[] = {{1, "Illegal function"},     {2, "Illegal data address"},
                                                    {3, "Illegal data value"},   {4, "Server device failure"},
                                                    {5, "Acknowledge"},          {6, "Server device busy"},
                                                    {8, "Memory parity error"},  {10, "Gateway path unavailable"},
                                                    {11, "Gateway target failed to respond"}};
  for (const auto& [code, name] : names) {
    EXPECT_EQ(exception_name(static_cast<std::uint8_t>(code)), name);
    EXPECT_NE(ExceptionCode::from_code(static_cast<std::uint8_t>(code)).kind, ExceptionKind::Other);
  }
  // The gaps between named codes, such as 7 and 9, count as non-standard just like values beyond
  // the named ones.
  for (int code : {0, 7, 9, 12, 200, 255}) {
    EXPECT_EQ(exception_name(static_cast<std::uint8_t>(code)), "Non-standard exception");
    EXPECT_EQ(ExceptionCode::from_code(static_cast<std::uint8_t>(code)).kind, ExceptionKind::Other);
  }
}

TEST(Bits, UnpackAndRegisters) {
  const auto bits = unpack_bits(hex("CD 01"), 10);
  EXPECT_EQ(bits, (std::vector<bool>{true, false, true, true, false, false, true, true, true, false}));
  // Five bytes make two registers; the odd trailing 07 is dropped without an error.
  EXPECT_EQ(registers_from_bytes(hex("00 01 FF FE 07")), (std::vector<std::uint16_t>{1, 0xFFFE}));
}
