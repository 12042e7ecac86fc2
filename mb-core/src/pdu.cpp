/*
 * Converts Modbus requests and replies between typed values and PDU bytes, and renders them and
 * their failures as text. A request goes out through encode_request_pdu; the answer comes back
 * through check_reply_pdu, which runs decode_reply_pdu against that same request and folds the
 * result into an ExchangeOutcome. In the opposite direction decode_request_pdu rebuilds a request
 * from bytes and applies the quantity and address limits that the plain ModbusRequest factories
 * leave unchecked. Malformed bytes come back as a RequestError inside std::expected, not as a
 * thrown exception.
 */
#include "mb/pdu.hpp"

#include <fmt/format.h>

namespace mb {
namespace {

// Modbus sends the high byte first, so 0x1234 is appended as 0x12, 0x34.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Does no bounds check: at + 1 must lie inside b, so the decoders test the PDU length before they
// call it.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Adds in size_t because a 16-bit sum would wrap. Address 65535 with count 1 gives 65536 and fits;
// with count 2 it gives 65537 and runs past.
bool runs_past_end(std::uint16_t address, std::size_t count) { return std::size_t{address} + count > 65536; }

}  // namespace

std::uint8_t function_code(RequestKind kind) {
  switch (kind) {
    case RequestKind::ReadCoils: return 0x01;
    case RequestKind::ReadDiscreteInputs: return 0x02;
    case RequestKind::ReadHoldingRegisters: return 0x03;
    case RequestKind::ReadInputRegisters: return 0x04;
    case RequestKind::WriteSingleCoil: return 0x05;
    case RequestKind::WriteSingleRegister: return 0x06;
    case RequestKind::WriteMultipleCoils: return 0x0F;
    case RequestKind::WriteMultipleRegisters: return 0x10;
  }
  return 0;
}

// Depends on the four read kinds holding the enumerator values 0 to 3; reordering RequestKind
// would break this test and the name table in request_short_label.
bool is_read(RequestKind kind) { return static_cast<std::uint8_t>(kind) <= 3; }

ModbusRequest ModbusRequest::read(RequestKind kind, std::uint16_t address, std::uint16_t quantity) {
  ModbusRequest r;
  r.kind = kind;
  r.address = address;
  r.quantity = quantity;
  return r;
}

ModbusRequest ModbusRequest::write_single_coil(std::uint16_t address, bool on) {
  ModbusRequest r;
  r.kind = RequestKind::WriteSingleCoil;
  r.address = address;
  r.on = on;
  return r;
}

ModbusRequest ModbusRequest::write_single_register(std::uint16_t address, std::uint16_t value) {
  ModbusRequest r;
  r.kind = RequestKind::WriteSingleRegister;
  r.address = address;
  r.value = value;
  return r;
}

ModbusRequest ModbusRequest::write_multiple_coils(std::uint16_t address, std::vector<bool> values) {
  ModbusRequest r;
  r.kind = RequestKind::WriteMultipleCoils;
  r.address = address;
  r.coils = std::move(values);
  return r;
}

ModbusRequest ModbusRequest::write_multiple_registers(std::uint16_t address, std::vector<std::uint16_t> values) {
  ModbusRequest r;
  r.kind = RequestKind::WriteMultipleRegisters;
  r.address = address;
  r.registers = std::move(values);
  return r;
}

// Takes the count from whichever field the kind fills: the vector size for multiple writes,
// quantity for reads. decode_reply_pdu compares this number with the one echoed for a multiple
// write.
std::size_t ModbusRequest::count() const {
  switch (kind) {
    case RequestKind::WriteSingleCoil:
    case RequestKind::WriteSingleRegister: return 1;
    case RequestKind::WriteMultipleCoils: return coils.size();
    case RequestKind::WriteMultipleRegisters: return registers.size();
    default: return quantity;
  }
}

// Keeps the raw byte beside the kind, so a code without a kind of its own, such as 7, becomes
// Other and still shows as Other(7) in debug.
ExceptionCode ExceptionCode::from_code(std::uint8_t code) {
  ExceptionKind kind = ExceptionKind::Other;
  switch (code) {
    case 1: kind = ExceptionKind::IllegalFunction; break;
    case 2: kind = ExceptionKind::IllegalDataAddress; break;
    case 3: kind = ExceptionKind::IllegalDataValue; break;
    case 4: kind = ExceptionKind::ServerDeviceFailure; break;
    case 5: kind = ExceptionKind::Acknowledge; break;
    case 6: kind = ExceptionKind::ServerDeviceBusy; break;
    case 8: kind = ExceptionKind::MemoryParityError; break;
    case 10: kind = ExceptionKind::GatewayPathUnavailable; break;
    case 11: kind = ExceptionKind::GatewayTargetFailed; break;
    default: break;
  }
  return ExceptionCode{kind, code};
}

std::string ExceptionCode::debug() const {
  switch (kind) {
    case ExceptionKind::IllegalFunction: return "IllegalFunction";
    case ExceptionKind::IllegalDataAddress: return "IllegalDataAddress";
    case ExceptionKind::IllegalDataValue: return "IllegalDataValue";
    case ExceptionKind::ServerDeviceFailure: return "ServerDeviceFailure";
    case ExceptionKind::Acknowledge: return "Acknowledge";
    case ExceptionKind::ServerDeviceBusy: return "ServerDeviceBusy";
    case ExceptionKind::MemoryParityError: return "MemoryParityError";
    case ExceptionKind::GatewayPathUnavailable: return "GatewayPathUnavailable";
    case ExceptionKind::GatewayTargetFailed: return "GatewayTargetFailed";
    case ExceptionKind::Other: break;
  }
  return fmt::format("Other({})", code);
}

// Works from the raw byte instead of ExceptionKind because ExchangeOutcome stores just the code.
// Its numbers must stay in step with from_code.
std::string exception_name(std::uint8_t code) {
  switch (code) {
    case 1: return "Illegal function";
    case 2: return "Illegal data address";
    case 3: return "Illegal data value";
    case 4: return "Server device failure";
    case 5: return "Acknowledge";
    case 6: return "Server device busy";
    case 8: return "Memory parity error";
    case 10: return "Gateway path unavailable";
    case 11: return "Gateway target failed to respond";
    default: return "Non-standard exception";
  }
}

std::string reply_debug(const ModbusReply& reply) {
  // One overload per reply alternative: std::visit will not compile if an alternative is added to
  // ModbusReply without a matching overload. The doubled braces in the format strings print as
  // single ones.
  struct Visitor {
    std::string operator()(const ReplyBits& r) const {
      std::string out = "Bits([";
      for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (i) out += ", ";
        out += r.values[i] ? "true" : "false";
      }
      return out + "])";
    }
    std::string operator()(const ReplyRegisters& r) const {
      std::string out = "Registers([";
      for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(r.values[i]);
      }
      return out + "])";
    }
    std::string operator()(const ReplyWriteSingleCoil& r) const {
      return fmt::format("WriteSingleCoil {{ addr: {}, on: {} }}", r.addr, r.on);
    }
    std::string operator()(const ReplyWriteSingleRegister& r) const {
      return fmt::format("WriteSingleRegister {{ addr: {}, value: {} }}", r.addr, r.value);
    }
    std::string operator()(const ReplyWriteMultiple& r) const {
      return fmt::format("WriteMultiple {{ addr: {}, qty: {} }}", r.addr, r.qty);
    }
    std::string operator()(const ReplyException& r) const {
      return fmt::format("Exception {{ function: {}, code: {} }}", r.function, r.code.debug());
    }
  };
  return std::visit(Visitor{}, reply);
}

std::string reply_debug(const std::optional<ModbusReply>& reply) {
  return reply ? "Some(" + reply_debug(*reply) + ")" : "None";
}

// Sets no field at all, so it depends on EmptyPdu being the default kind.
RequestError RequestError::empty_pdu() { return RequestError{}; }
RequestError RequestError::pdu_length(std::size_t expected, std::size_t actual) {
  return {.kind = Kind::PduLength, .expected = expected, .actual = actual};
}
// The received count goes into actual, the field that text prints first: expected 4 and got 6
// reads "byte count 6, expected 4".
RequestError RequestError::byte_count(std::size_t expected, std::size_t got) {
  return {.kind = Kind::ByteCount, .expected = expected, .actual = got};
}
// Here code holds the function code that arrived and expected_fc the one that was asked for.
RequestError RequestError::function_mismatch(std::uint8_t expected, std::uint8_t got) {
  return {.kind = Kind::FunctionMismatch, .expected_fc = expected, .code = got};
}
RequestError RequestError::unsupported_function(std::uint8_t code) {
  return {.kind = Kind::UnsupportedFunction, .code = code};
}
RequestError RequestError::quantity_error(std::uint16_t max, std::size_t got) {
  return {.kind = Kind::Quantity, .actual = got, .max = max};
}
// The quantity travels in actual, as it does for quantity_error; text reads it back from there.
RequestError RequestError::address_overflow(std::uint16_t address, std::size_t quantity) {
  return {.kind = Kind::AddressOverflow, .actual = quantity, .address = address};
}
RequestError RequestError::coil_value(std::uint16_t value) { return {.kind = Kind::CoilValue, .value = value}; }
RequestError RequestError::no_echo() { return {.kind = Kind::NoEcho}; }

std::string RequestError::text() const {
  switch (kind) {
    case Kind::EmptyPdu: return "empty PDU";
    case Kind::PduLength: return fmt::format("PDU length {}, expected {}", actual, expected);
    case Kind::ByteCount: return fmt::format("byte count {}, expected {}", actual, expected);
    case Kind::FunctionMismatch:
      return fmt::format("function code 0x{:02X} in reply, expected 0x{:02X}", code, expected_fc);
    case Kind::UnsupportedFunction: return fmt::format("unsupported function code 0x{:02X}", code);
    case Kind::Quantity: return fmt::format("quantity {} outside 1..={}", actual, max);
    case Kind::AddressOverflow: return fmt::format("address {} + quantity {} runs past 65535", address, actual);
    case Kind::CoilValue: return fmt::format("coil value 0x{:04X} is neither FF00 nor 0000", value);
    case Kind::NoEcho: return "reply does not echo the request";
  }
  return {};
}

// Like empty_pdu, this leans on the defaults: Ok has to be the initial kind of ExchangeOutcome.
ExchangeOutcome ExchangeOutcome::ok() { return ExchangeOutcome{}; }
ExchangeOutcome ExchangeOutcome::exception_reply(std::uint8_t code) {
  ExchangeOutcome o;
  o.kind = Kind::Exception;
  o.exception = code;
  return o;
}
ExchangeOutcome ExchangeOutcome::no_reply() {
  ExchangeOutcome o;
  o.kind = Kind::NoReply;
  return o;
}
ExchangeOutcome ExchangeOutcome::crc_mismatch(std::uint16_t computed, std::uint16_t received) {
  ExchangeOutcome o;
  o.kind = Kind::CrcMismatch;
  o.computed = computed;
  o.received = received;
  return o;
}
ExchangeOutcome ExchangeOutcome::failed(std::string text) {
  ExchangeOutcome o;
  o.kind = Kind::Failed;
  o.failure = std::move(text);
  return o;
}

// Appends to out without clearing it, so a caller can place bytes in front of the PDU. Reading 3
// holding registers from address 107 appends 03 00 6B 00 03. Quantities are not checked here; the
// caller must pass a request whose counts fit their fields.
void encode_request_pdu(const ModbusRequest& request, std::vector<std::uint8_t>& out) {
  out.push_back(request.function());
  put_u16(out, request.address);
  switch (request.kind) {
    case RequestKind::ReadCoils:
    case RequestKind::ReadDiscreteInputs:
    case RequestKind::ReadHoldingRegisters:
    case RequestKind::ReadInputRegisters: put_u16(out, request.quantity); break;
    case RequestKind::WriteSingleRegister: put_u16(out, request.value); break;
    case RequestKind::WriteSingleCoil:
      // On is sent as FF 00 and off as 00 00, the two values that decode_request_pdu accepts for a
      // single coil.
      out.push_back(request.on ? 0xFF : 0x00);
      out.push_back(0x00);
      break;
    case RequestKind::WriteMultipleCoils: {
      const std::size_t n = request.coils.size();
      put_u16(out, static_cast<std::uint16_t>(n));
      // Rounds up to whole bytes: 10 coils need (10 + 7) / 8 = 2.
      const std::size_t bytes = (n + 7) / 8;
      out.push_back(static_cast<std::uint8_t>(bytes));
      // Coil bytes are addressed relative to this index because out may already hold other data.
      // The resize fills them with zero, so off coils and the padding bits need no write.
      const std::size_t first = out.size();
      out.resize(first + bytes, 0);
      for (std::size_t i = 0; i < n; ++i) {
        // The lowest address goes into the lowest bit: coil 9 of the request sets bit 1 of the
        // second data byte.
        if (request.coils[i]) out[first + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      }
      break;
    }
    case RequestKind::WriteMultipleRegisters: {
      const std::size_t n = request.registers.size();
      put_u16(out, static_cast<std::uint16_t>(n));
      // At the limit of 123 registers this is 246, which still fits the single byte.
      out.push_back(static_cast<std::uint8_t>(2 * n));
      for (std::uint16_t w : request.registers) put_u16(out, w);
      break;
    }
  }
}

std::vector<std::uint8_t> request_pdu(const ModbusRequest& request) {
  std::vector<std::uint8_t> out;
  encode_request_pdu(request, out);
  return out;
}

// The checked way to build a multiple register write: it applies the same quantity and address
// limits as decode_request_pdu, so a request made here is accepted there after encoding.
std::expected<ModbusRequest, RequestError> write_registers_request(std::uint16_t address,
                                                                   std::vector<std::uint16_t> values) {
  // Taken before values is moved from, and used by both checks.
  const std::size_t n = values.size();
  if (n < 1 || n > 123) return std::unexpected(RequestError::quantity_error(123, n));
  if (runs_past_end(address, n)) return std::unexpected(RequestError::address_overflow(address, n));
  return ModbusRequest::write_multiple_registers(address, std::move(values));
}

// Reads bits lowest first, the reverse of the packing in encode_request_pdu. Padding bits after
// quantity are ignored, and if data is too short the remaining entries stay false. For quantity
// 10, entry 9 comes from bit 1 of data[1].
std::vector<bool> unpack_bits(std::span<const std::uint8_t> data, std::size_t quantity) {
  std::vector<bool> out(quantity);
  for (std::size_t i = 0; i < quantity && i / 8 < data.size(); ++i) {
    out[i] = ((data[i / 8] >> (i % 8)) & 1u) != 0;
  }
  return out;
}

namespace {
// Takes out by value so that a caller can move in a used vector and have its capacity reused; its
// old contents are overwritten. An odd trailing byte is dropped by the division.
std::vector<std::uint16_t> registers_into(std::span<const std::uint8_t> data, std::vector<std::uint16_t> out) {
  out.resize(data.size() / 2);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = get_u16(data, 2 * k);
  return out;
}
}  // namespace

std::vector<std::uint16_t> registers_from_bytes(std::span<const std::uint8_t> data) { return registers_into(data, {}); }

// Checks run from the general to the specific, and the first failure decides the error: function
// code, minimum length, then the layout and limits of that function. Each length test also makes
// the reads after it valid.
std::expected<ModbusRequest, RequestError> decode_request_pdu(std::span<const std::uint8_t> pdu) {
  if (pdu.empty()) return std::unexpected(RequestError::empty_pdu());
  const std::uint8_t fc = pdu[0];
  // Tested before the length, so a one-byte PDU with function 7 is reported as an unsupported
  // function and not as too short.
  if (!((fc >= 1 && fc <= 6) || fc == 15 || fc == 16)) return std::unexpected(RequestError::unsupported_function(fc));
  if (pdu.size() < 5) return std::unexpected(RequestError::pdu_length(5, pdu.size()));
  const std::uint16_t address = get_u16(pdu, 1);
  const std::uint16_t second = get_u16(pdu, 3);
  if (fc <= 6) {
    if (pdu.size() != 5) return std::unexpected(RequestError::pdu_length(5, pdu.size()));
    if (fc <= 4) {
      // Bits and registers have separate limits: 2000 for coils and discrete inputs, 125 for the
      // two register tables.
      const std::uint16_t max = fc <= 2 ? 2000 : 125;
      if (second < 1 || second > max) return std::unexpected(RequestError::quantity_error(max, second));
      if (runs_past_end(address, second)) return std::unexpected(RequestError::address_overflow(address, second));
      // Indexed by function code minus one, so the order must follow codes 1 to 4.
      static constexpr RequestKind kinds[] = {RequestKind::ReadCoils, RequestKind::ReadDiscreteInputs,
                                              RequestKind::ReadHoldingRegisters, RequestKind::ReadInputRegisters};
      return ModbusRequest::read(kinds[fc - 1], address, second);
    }
    if (fc == 5) {
      if (second != 0xFF00 && second != 0x0000) return std::unexpected(RequestError::coil_value(second));
      return ModbusRequest::write_single_coil(address, second == 0xFF00);
    }
    return ModbusRequest::write_single_register(address, second);
  }
  // Five bytes end just before the byte count, so pdu[5] would be out of range. The shortest
  // length that could hold it, 6, is reported as expected.
  if (pdu.size() == 5) return std::unexpected(RequestError::pdu_length(6, 5));
  // Computed in size_t so that a large quantity cannot wrap into a plausible byte count: 32769
  // registers give 65538, not 2, and fail the next comparison.
  const std::size_t expected_bytes = fc == 15 ? (std::size_t{second} + 7) / 8 : 2 * std::size_t{second};
  if (pdu[5] != expected_bytes) return std::unexpected(RequestError::byte_count(expected_bytes, pdu[5]));
  // From here on the data part is exactly as long as the quantity calls for, so unpack_bits finds
  // a byte for each coil and words.size() equals second.
  if (pdu.size() != expected_bytes + 6) return std::unexpected(RequestError::pdu_length(expected_bytes + 6, pdu.size()));
  const auto data = pdu.subspan(6);
  if (fc == 15) {
    auto flags = unpack_bits(data, second);
    // A quantity of 0 with byte count 0 passes the length checks and is caught here, as is 1969
    // coils, whose 247 bytes still fit the count byte.
    if (flags.size() < 1 || flags.size() > 1968) return std::unexpected(RequestError::quantity_error(1968, flags.size()));
    if (runs_past_end(address, flags.size())) return std::unexpected(RequestError::address_overflow(address, flags.size()));
    return ModbusRequest::write_multiple_coils(address, std::move(flags));
  }
  auto words = registers_from_bytes(data);
  if (words.size() < 1 || words.size() > 123) return std::unexpected(RequestError::quantity_error(123, words.size()));
  if (runs_past_end(address, words.size())) return std::unexpected(RequestError::address_overflow(address, words.size()));
  return ModbusRequest::write_multiple_registers(address, std::move(words));
}

std::expected<ModbusReply, RequestError> decode_reply_pdu(const ModbusRequest& request,
                                                          std::span<const std::uint8_t> pdu) {
  return decode_reply_pdu(request, pdu, {});
}

// The request decides how the bytes are read, since a reply carries neither its address nor its
// exact bit count for reads. Register values are built inside room to reuse its memory; the other
// reply kinds leave it unused.
std::expected<ModbusReply, RequestError> decode_reply_pdu(const ModbusRequest& request,
                                                          std::span<const std::uint8_t> pdu,
                                                          std::vector<std::uint16_t> room) {
  if (pdu.empty()) return std::unexpected(RequestError::empty_pdu());
  const std::uint8_t fc = request.function();
  // An exception reply repeats the function code with the top bit set: a failed 0x03 answers 0x83
  // and one code byte. It must be recognised before the mismatch test below, which would otherwise
  // reject it.
  if (pdu[0] == (fc | 0x80)) {
    if (pdu.size() != 2) return std::unexpected(RequestError::pdu_length(2, pdu.size()));
    // Stores the plain function code of the request, without the top bit.
    return ReplyException{fc, ExceptionCode::from_code(pdu[1])};
  }
  if (pdu[0] != fc) return std::unexpected(RequestError::function_mismatch(fc, pdu[0]));
  if (is_read(request.kind)) {
    const bool bits = fc <= 2;
    // 10 coils call for 2 data bytes, 10 registers for 20. A reply with a different count is
    // refused even if it is consistent in itself.
    const std::size_t expected = bits ? (std::size_t{request.quantity} + 7) / 8 : 2 * std::size_t{request.quantity};
    // A lone function code has no byte count to read; the full length is function, count and data,
    // hence the added 2.
    if (pdu.size() == 1) return std::unexpected(RequestError::pdu_length(expected + 2, 1));
    if (pdu[1] != expected) return std::unexpected(RequestError::byte_count(expected, pdu[1]));
    if (pdu.size() != expected + 2) return std::unexpected(RequestError::pdu_length(expected + 2, pdu.size()));
    if (bits) return ReplyBits{unpack_bits(pdu.subspan(2), request.quantity)};
    return ReplyRegisters{registers_into(pdu.subspan(2), std::move(room))};
  }
  if (pdu.size() != 5) return std::unexpected(RequestError::pdu_length(5, pdu.size()));
  const std::uint16_t addr = get_u16(pdu, 1);
  const std::uint16_t second = get_u16(pdu, 3);
  std::uint16_t want = 0;
  // A write reply echoes the address and one more word: the coil pattern, the register value, or
  // for multiple writes the number of items.
  switch (request.kind) {
    case RequestKind::WriteSingleCoil: want = request.on ? 0xFF00 : 0x0000; break;
    case RequestKind::WriteSingleRegister: want = request.value; break;
    default: want = static_cast<std::uint16_t>(request.count()); break;
  }
  // Checked after the function code and length, so this error means a well-formed reply that
  // speaks of another address, value or count than the request.
  if (addr != request.address || second != want) return std::unexpected(RequestError::no_echo());
  switch (request.kind) {
    case RequestKind::WriteSingleCoil: return ReplyWriteSingleCoil{addr, request.on};
    case RequestKind::WriteSingleRegister: return ReplyWriteSingleRegister{addr, second};
    default: return ReplyWriteMultiple{addr, second};
  }
}

ReplyCheck check_reply_pdu(const ModbusRequest& request, std::span<const std::uint8_t> pdu) {
  return check_reply_pdu(request, pdu, {});
}

// Folds the three ways decoding can end into one result. A decode error becomes a Failed outcome
// with its text and no reply, while a Modbus exception keeps its decoded reply beside the outcome.
ReplyCheck check_reply_pdu(const ModbusRequest& request, std::span<const std::uint8_t> pdu,
                           std::vector<std::uint16_t> room) {
  auto reply = decode_reply_pdu(request, pdu, std::move(room));
  if (!reply) return ReplyCheck{ExchangeOutcome::failed(reply.error().text()), std::nullopt};
  if (const auto* ex = std::get_if<ReplyException>(&*reply)) {
    // ex points into the reply that is moved here. Braced initialisers are evaluated left to
    // right, so the code is read before the move; keep this order.
    return ReplyCheck{ExchangeOutcome::exception_reply(ex->code.code), std::move(*reply)};
  }
  return ReplyCheck{ExchangeOutcome::ok(), std::move(*reply)};
}

std::string request_short_label(const ModbusRequest& request) {
  // Indexed by the enumerator value of the kind; the mask keeps the index within the eight
  // entries.
  static constexpr const char* names[] = {"Read CO",  "Read DI",  "Read HR",           "Read IR",
                                          "Write CO", "Write HR", "Write CO\u00D7N", "Write HR\u00D7N"};
  const char* name = names[static_cast<std::uint8_t>(request.kind) & 7];
  switch (request.kind) {
    case RequestKind::WriteSingleCoil: return fmt::format("{} {} = {}", name, request.address, request.on ? "ON" : "OFF");
    case RequestKind::WriteSingleRegister:
      return fmt::format("{} {} = {} (0x{:04X})", name, request.address, request.value, request.value);
    default: break;
  }
  // Shows an inclusive range: 10 holding registers read from address 100 give "Read HR 100..109
  // (10)".
  const std::uint64_t first = request.address;
  const std::uint64_t count = request.count();
  // Without the test, address 0 with count 0 would wrap to the largest 64-bit number; it shows
  // 0..0 (0) instead.
  const std::uint64_t last = first + count == 0 ? 0 : first + count - 1;
  return fmt::format("{} {}..{} ({})", name, first, last, count);
}

// timeout_ms appears just in the NoReply text, because the outcome itself does not record how long
// was waited.
std::string outcome_text(const ExchangeOutcome& outcome, std::uint32_t timeout_ms) {
  switch (outcome.kind) {
    case ExchangeOutcome::Kind::Ok: return "ok";
    case ExchangeOutcome::Kind::Exception:
      return fmt::format("exception {:02X} ({})", outcome.exception, exception_name(outcome.exception));
    case ExchangeOutcome::Kind::NoReply: return fmt::format("no reply in {} ms", timeout_ms);
    case ExchangeOutcome::Kind::CrcMismatch:
      return fmt::format("CRC mismatch (computed {:04X}, received {:04X})", outcome.computed, outcome.received);
    case ExchangeOutcome::Kind::Failed: return outcome.failure;
  }
  return {};
}

}  // namespace mb
