// Korvel's frames, reply checks and register words against pymodbus 3.0, run as an outside
// program through tests/peers/pm_frames.py.
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/decoder.hpp"
#include "mb/frame.hpp"
#include "mb/value.hpp"

using namespace mb;
using nlohmann::json;

namespace {

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  static constexpr char digits[] = "0123456789abcdef";
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Text that does not parse becomes an empty vector, so a bad peer row shows up as a failed reply
// check instead of a dereference of an empty result.
std::vector<std::uint8_t> from_hex(const std::string& text) {
  auto bytes = parse_hex_frame_text(text);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The table is indexed by the enum's numeric value, so its order must follow the enumerators. A
// new kind needs a name here, or the lookup runs past the end.
std::string_view kind_name(RequestKind kind) {
  static constexpr std::string_view names[] = {"read_coils", "read_discrete_inputs", "read_holding_registers",
                                               "read_input_registers", "write_coil", "write_register",
                                               "write_coils", "write_registers"};
  return names[static_cast<int>(kind)];
}

// Builds the peer's description of a request. Reads carry a quantity, single writes a value and
// multiple writes a list of values, whose length stands in for the quantity. Coils go out as 1 or
// 0 instead of JSON booleans.
json request_row(const ModbusRequest& r, int unit, int transaction) {
  json row = {{"kind", kind_name(r.kind)}, {"unit", unit}, {"transaction", transaction}, {"address", r.address}};
  switch (r.kind) {
    case RequestKind::WriteSingleCoil: row["value"] = r.on ? 1 : 0; break;
    case RequestKind::WriteSingleRegister: row["value"] = r.value; break;
    case RequestKind::WriteMultipleCoils: {
      json values = json::array();
      for (bool b : r.coils) values.push_back(b ? 1 : 0);
      row["values"] = values;
      break;
    }
    case RequestKind::WriteMultipleRegisters: row["values"] = r.registers; break;
    default: row["quantity"] = r.quantity; break;
  }
  return row;
}

// Runs the peer on the table; one parsed JSON value per output line.
std::vector<json> run_peer(const json& table) {
  korv_test::TempDir dir("mb-pymodbus");
  const auto input = dir / "table.json";
  korv_test::write_file(input, table.dump());
  const auto result = korv_test::run_capture(
      {"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/pm_frames.py", input.string()});
  // A non-fatal check, since fatal gtest assertions need a function returning void. After a failed
  // run the rows read so far are still returned, and the callers' size assertions stop the test.
  EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.err;
  std::vector<json> rows;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) rows.push_back(json::parse(line));
  }
  return rows;
}

// unit and transaction are plain ints for the JSON row and are narrowed to 8 and 16 bits when the
// frame is encoded, so they must stay within 0..255 and 0..65535.
struct RequestCase {
  ModbusRequest request;
  int unit;
  int transaction;
};

std::vector<RequestCase> request_table() {
  std::vector<RequestCase> out;
  int t = 1;
  // Multiplying by 257 puts the running number in both bytes of the transaction id: the third
  // request gets 771, which is 0x0303. Each id therefore differs and has a non-zero high byte; the
  // modulo keeps a longer table within 16 bits.
  auto add = [&](ModbusRequest r, int unit) { out.push_back({std::move(r), unit, t++ * 257 % 65536}); };
  for (auto kind : {RequestKind::ReadCoils, RequestKind::ReadDiscreteInputs, RequestKind::ReadHoldingRegisters,
                    RequestKind::ReadInputRegisters}) {
    add(ModbusRequest::read(kind, 0, 1), 1);
    add(ModbusRequest::read(kind, 100, 10), 17);
    add(ModbusRequest::read(kind, 65535, 1), 247);
    // The largest read of each kind: 2000 for the two bit tables, 125 for registers. The
    // comparison relies on the bit kinds coming first in the enum.
    add(ModbusRequest::read(kind, 0x1234, kind <= RequestKind::ReadDiscreteInputs ? 2000 : 125), 0);
  }
  add(ModbusRequest::write_single_coil(7, true), 1);
  add(ModbusRequest::write_single_coil(65535, false), 2);
  add(ModbusRequest::write_single_register(40, 1234), 3);
  add(ModbusRequest::write_single_register(0, 0xFFFF), 255);
  add(ModbusRequest::write_multiple_coils(19, {true, false, true, true, false, false, true, true, true, false}), 17);
  add(ModbusRequest::write_multiple_coils(0, {true}), 1);
  add(ModbusRequest::write_multiple_coils(1000, std::vector<bool>(1968, true)), 1);
  add(ModbusRequest::write_multiple_registers(1, {0x000A, 0x0102}), 1);
  // 123 registers from 65413 end exactly on address 65535, the top of both the quantity and the
  // address range.
  add(ModbusRequest::write_multiple_registers(65413, std::vector<std::uint16_t>(123, 0xBEEF)), 9);
  return out;
}

}  // namespace

// Encodes each request in both framings and compares it with the peer's hex. Rows are paired by
// position, so the peer must answer in input order. The transaction id goes into the MBAP frame
// alone; the RTU encoder does not take it.
TEST(Pymodbus, RequestFramesMatch) {
  const auto table = request_table();
  json rows = json::array();
  for (const auto& c : table) rows.push_back(request_row(c.request, c.unit, c.transaction));
  const auto out = run_peer({{"requests", rows}});
  // Fatal, because the loop below indexes out by the table's positions.
  ASSERT_EQ(out.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    const auto unit = static_cast<std::uint8_t>(c.unit);
    const auto label = request_short_label(c.request);
    EXPECT_EQ(lower_hex(encode_rtu_frame(unit, c.request)), out[i]["rtu"].get<std::string>()) << label;
    EXPECT_EQ(lower_hex(encode_mbap_frame(static_cast<std::uint16_t>(c.transaction), unit, c.request)),
              out[i]["mbap"].get<std::string>())
        << label;
  }
}

TEST(Pymodbus, RepliesCheckOut) {
  struct ReplyCase {
    ModbusRequest request;
    json peer;                        // the reply pymodbus builds
    std::optional<ModbusReply> want;  // nullopt: an exception reply
    std::uint8_t exception = 0;
  };
  std::vector<bool> ten{true, false, true, true, false, false, true, true, true, false};
  json ten_json = json::array();
  for (bool b : ten) ten_json.push_back(b ? 1 : 0);
  // The second and third words have the top bit set, so sign extension or swapped bytes would
  // change them.
  const std::vector<std::uint16_t> words{1, 0xFFFE, 0x8000};
  // Each row pairs a request with the reply the peer should build for it and the value expected
  // from the check. Addresses, values and counts are therefore written twice and must agree, or
  // the echo comparison fails.
  const ReplyCase cases[] = {
      {ModbusRequest::read(RequestKind::ReadCoils, 100, 10), {{"kind", "read_coils"}, {"values", ten_json}}, ReplyBits{ten}},
      {ModbusRequest::read(RequestKind::ReadDiscreteInputs, 0, 10), {{"kind", "read_discrete_inputs"}, {"values", ten_json}},
       ReplyBits{ten}},
      {ModbusRequest::read(RequestKind::ReadHoldingRegisters, 7, 3), {{"kind", "read_holding_registers"}, {"values", words}},
       ReplyRegisters{words}},
      {ModbusRequest::read(RequestKind::ReadInputRegisters, 7, 3), {{"kind", "read_input_registers"}, {"values", words}},
       ReplyRegisters{words}},
      {ModbusRequest::write_single_coil(17, true), {{"kind", "write_coil"}, {"address", 17}, {"value", 1}},
       ReplyWriteSingleCoil{17, true}},
      {ModbusRequest::write_single_coil(17, false), {{"kind", "write_coil"}, {"address", 17}, {"value", 0}},
       ReplyWriteSingleCoil{17, false}},
      {ModbusRequest::write_single_register(40, 1234), {{"kind", "write_register"}, {"address", 40}, {"value", 1234}},
       ReplyWriteSingleRegister{40, 1234}},
      {ModbusRequest::write_multiple_coils(19, ten), {{"kind", "write_coils"}, {"address", 19}, {"count", 10}},
       ReplyWriteMultiple{19, 10}},
      {ModbusRequest::write_multiple_registers(10, {1, 2, 3}), {{"kind", "write_registers"}, {"address", 10}, {"count", 3}},
       ReplyWriteMultiple{10, 3}},
  };
  // The normal replies are appended first and the exceptions after them; the reading loops below
  // depend on that order. Nine requests with eight codes each add 72 exception rows, 81 in total.
  json rows = json::array();
  for (const auto& c : cases) rows.push_back(c.peer);
  // Exception replies of every function code with named and unnamed codes.
  std::vector<std::pair<ModbusRequest, std::uint8_t>> exceptions;
  for (const auto& c : cases) {
    for (std::uint8_t code : {1, 2, 3, 4, 6, 7, 11, 12}) {
      exceptions.emplace_back(c.request, code);
      // nlohmann::json reads a braced list of pairs that start with a string as an object, so this
      // row is an object holding a nested one. The function sent is the request's own code,
      // without the exception bit.
      rows.push_back({{"exception", {{"function", c.request.function()}, {"code", code}}}});
    }
  }
  const auto out = run_peer({{"replies", rows}});
  ASSERT_EQ(out.size(), std::size(cases) + exceptions.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto check = check_reply_pdu(cases[i].request, from_hex(out[i]["pdu"].get<std::string>()));
    EXPECT_EQ(check.outcome, ExchangeOutcome::ok()) << out[i] << " " << outcome_text(check.outcome, 0);
    // The outcome alone would not show wrongly decoded data, so the reply is compared too, through
    // its debug text, which also makes a mismatch readable.
    EXPECT_EQ(reply_debug(check.reply), reply_debug(cases[i].want)) << out[i];
  }
  for (std::size_t k = 0; k < exceptions.size(); ++k) {
    // Exception rows start after the normal ones: with nine cases, k = 0 reads row 9, and k = 8
    // reads row 17, the first code of the second request.
    const auto& row = out[std::size(cases) + k];
    const auto& [request, code] = exceptions[k];
    const auto check = check_reply_pdu(request, from_hex(row["pdu"].get<std::string>()));
    EXPECT_EQ(check.outcome, ExchangeOutcome::exception_reply(code)) << row;
    ASSERT_TRUE(check.reply.has_value());
    // The function in the decoded reply has the exception bit removed. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(std::get<ReplyException>(*check.reply), (ReplyException{request.function(), ExceptionCode::from_code(code)}));
  }
}

// Takes the peer's register words as the reference in both directions: they must decode to the
// value, and the value must encode to the same words, in each of the four word orders.
TEST(Pymodbus, PayloadBuilderWords) {
  struct PayloadCase {
    DataTypeKind type;
    // A double carries the integers too, so the 64-bit rows use values it holds exactly, such as
    // 1099511627781 (2^40 + 5). An integer needing more than 53 significant bits would be rounded
    // before the test began.
    double value;
  };
  const PayloadCase cases[] = {
      {DataTypeKind::I16, -2},           {DataTypeKind::I16, 32767},
      {DataTypeKind::I16, -32768},       {DataTypeKind::U16, 65535},
      {DataTypeKind::U16, 0x1234},       {DataTypeKind::I32, -123456789},
      {DataTypeKind::U32, 4000000000.0}, {DataTypeKind::U32, 65536},
      {DataTypeKind::F32, 21.5},         {DataTypeKind::F32, -0.1},
      {DataTypeKind::F32, 3.0e38},       {DataTypeKind::I64, -1234567890123.0},
      {DataTypeKind::I64, 1099511627781.0}, {DataTypeKind::U64, 72057594037927936.0},
      {DataTypeKind::U64, 0x0102030405060700 * 1.0}, {DataTypeKind::F64, 21.5},
      {DataTypeKind::F64, -1e300},       {DataTypeKind::F64, 3.141592653589793},
  };
  json rows = json::array();
  for (const auto& c : cases) {
    const auto type = DataType::of(c.type).text();
    if (c.type == DataTypeKind::F32 || c.type == DataTypeKind::F64) {
      rows.push_back({{"type", type}, {"value", c.value}});
    } else {
      // The cast makes JSON carry -2 instead of -2.0, so the peer receives an integer for integer
      // types. The largest value here is well within a signed 64-bit number, even for U64.
      rows.push_back({{"type", type}, {"value", static_cast<std::int64_t>(c.value)}});
    }
  }
  const auto out = run_peer({{"payloads", rows}});
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    for (auto order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA}) {
      // Each output row holds one word list per order, keyed by the text that word_order_text
      // gives.
      const auto words = out[i][std::string(word_order_text(order))].get<std::vector<std::uint16_t>>();
      const auto type = DataType::of(c.type);
      const auto what = type.text() + " " + std::to_string(c.value) + " " + std::string(word_order_text(order));
      const auto decoded = decode_register_value(words, type, order);
      switch (decoded.kind) {
        case DecodedValue::Kind::Signed: EXPECT_EQ(decoded.i, static_cast<std::int64_t>(c.value)) << what; break;
        case DecodedValue::Kind::Unsigned: EXPECT_EQ(decoded.u, static_cast<std::uint64_t>(c.value)) << what; break;
        case DecodedValue::Kind::Float:
          // An F32 has already lost precision in the registers: -0.1 comes back as the nearest
          // float, so the expectation is rounded the same way before it is widened to double.
          EXPECT_EQ(decoded.f, c.type == DataTypeKind::F32 ? static_cast<double>(static_cast<float>(c.value)) : c.value)
              << what;
          break;
        default: ADD_FAILURE() << what;
      }
      // Just type and order are set; the scaling stays at a new register's default, so the raw
      // words should equal the peer's.
      MapRegister reg;
      reg.type = type;
      reg.order = order;
      const auto encoded = encode_register_value(reg, c.value);
      ASSERT_TRUE(encoded.has_value()) << what << ": " << encoded.error().text();
      EXPECT_EQ(*encoded, words) << what;
    }
  }
}
