#pragma once
// Modbus protocol data units: the requests the client sends, the server-side request parser,
// the reply check and the texts of those checks and of an exchange's outcome.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace mb {

enum class RequestKind : std::uint8_t {
  ReadCoils = 0,
  ReadDiscreteInputs = 1,
  ReadHoldingRegisters = 2,
  ReadInputRegisters = 3,
  WriteSingleCoil = 4,
  WriteSingleRegister = 5,
  WriteMultipleCoils = 6,
  WriteMultipleRegisters = 7,
};

std::uint8_t function_code(RequestKind kind);
bool is_read(RequestKind kind);

// A request; the fields a kind does not use stay at their defaults.
struct ModbusRequest {
  RequestKind kind = RequestKind::ReadHoldingRegisters;
  std::uint16_t address = 0;            // protocol (0-based) address
  std::uint16_t quantity = 0;           // the four reads
  bool on = false;                      // WriteSingleCoil
  std::uint16_t value = 0;              // WriteSingleRegister
  std::vector<bool> coils;              // WriteMultipleCoils
  std::vector<std::uint16_t> registers; // WriteMultipleRegisters

  static ModbusRequest read(RequestKind kind, std::uint16_t address, std::uint16_t quantity);
  static ModbusRequest write_single_coil(std::uint16_t address, bool on);
  static ModbusRequest write_single_register(std::uint16_t address, std::uint16_t value);
  static ModbusRequest write_multiple_coils(std::uint16_t address, std::vector<bool> values);
  static ModbusRequest write_multiple_registers(std::uint16_t address, std::vector<std::uint16_t> values);

  std::uint8_t function() const { return function_code(kind); }
  // The quantity of a read, the number of values of a multiple write, 1 for single writes.
  std::size_t count() const;
  bool operator==(const ModbusRequest&) const = default;
};

enum class ExceptionKind : std::uint8_t {
  IllegalFunction,
  IllegalDataAddress,
  IllegalDataValue,
  ServerDeviceFailure,
  Acknowledge,
  ServerDeviceBusy,
  MemoryParityError,
  GatewayPathUnavailable,
  GatewayTargetFailed,
  Other,
};

struct ExceptionCode {
  ExceptionKind kind = ExceptionKind::Other;
  std::uint8_t code = 0;  // the raw code

  static ExceptionCode from_code(std::uint8_t code);
  std::string debug() const;  // IllegalDataAddress, Other(7)
  bool operator==(const ExceptionCode&) const = default;
};

// The exception name table, by raw code.
std::string exception_name(std::uint8_t code);

struct ReplyBits {
  std::vector<bool> values;
  bool operator==(const ReplyBits&) const = default;
};
struct ReplyRegisters {
  std::vector<std::uint16_t> values;
  bool operator==(const ReplyRegisters&) const = default;
};
struct ReplyWriteSingleCoil {
  std::uint16_t addr = 0;
  bool on = false;
  bool operator==(const ReplyWriteSingleCoil&) const = default;
};
struct ReplyWriteSingleRegister {
  std::uint16_t addr = 0;
  std::uint16_t value = 0;
  bool operator==(const ReplyWriteSingleRegister&) const = default;
};
struct ReplyWriteMultiple {
  std::uint16_t addr = 0;
  std::uint16_t qty = 0;
  bool operator==(const ReplyWriteMultiple&) const = default;
};
struct ReplyException {
  std::uint8_t function = 0;  // the request's function code, without the 0x80 bit
  ExceptionCode code;
  bool operator==(const ReplyException&) const = default;
};

// The decoded answer to a request. The variant names in the debug form are Bits, Registers,
// WriteSingleCoil, WriteSingleRegister, WriteMultiple and Exception.
using ModbusReply = std::variant<ReplyBits, ReplyRegisters, ReplyWriteSingleCoil, ReplyWriteSingleRegister,
                                 ReplyWriteMultiple, ReplyException>;

// Registers([1, 2]), WriteMultiple { addr: 10, qty: 3 }, Exception { function: 3, code: ... }.
std::string reply_debug(const ModbusReply& reply);
// Some(...) or None.
std::string reply_debug(const std::optional<ModbusReply>& reply);

struct RequestError {
  enum class Kind : std::uint8_t {
    EmptyPdu = 0,
    PduLength = 1,
    ByteCount = 2,
    FunctionMismatch = 3,
    UnsupportedFunction = 4,
    Quantity = 5,
    AddressOverflow = 6,
    CoilValue = 7,
    NoEcho = 8,
  };
  Kind kind = Kind::EmptyPdu;
  std::size_t expected = 0;  // PduLength, ByteCount
  std::size_t actual = 0;    // PduLength actual, ByteCount got, Quantity got, AddressOverflow quantity
  std::uint8_t expected_fc = 0;  // FunctionMismatch
  std::uint8_t code = 0;         // FunctionMismatch got, UnsupportedFunction code
  std::uint16_t max = 0;         // Quantity
  std::uint16_t address = 0;     // AddressOverflow
  std::uint16_t value = 0;       // CoilValue

  static RequestError empty_pdu();
  static RequestError pdu_length(std::size_t expected, std::size_t actual);
  static RequestError byte_count(std::size_t expected, std::size_t got);
  static RequestError function_mismatch(std::uint8_t expected, std::uint8_t got);
  static RequestError unsupported_function(std::uint8_t code);
  static RequestError quantity_error(std::uint16_t max, std::size_t got);
  static RequestError address_overflow(std::uint16_t address, std::size_t quantity);
  static RequestError coil_value(std::uint16_t value);
  static RequestError no_echo();

  std::string text() const;
  bool operator==(const RequestError&) const = default;
};

struct ExchangeOutcome {
  enum class Kind : std::uint8_t { Ok, Exception, NoReply, CrcMismatch, Failed };
  Kind kind = Kind::Ok;
  std::uint8_t exception = 0;  // Exception: the raw code
  std::uint16_t computed = 0;  // CrcMismatch
  std::uint16_t received = 0;  // CrcMismatch
  std::string failure;         // Failed

  static ExchangeOutcome ok();
  static ExchangeOutcome exception_reply(std::uint8_t code);
  static ExchangeOutcome no_reply();
  static ExchangeOutcome crc_mismatch(std::uint16_t computed, std::uint16_t received);
  static ExchangeOutcome failed(std::string text);
  bool operator==(const ExchangeOutcome&) const = default;
};

// How a reply checked out, and the reply when it decoded.
struct ReplyCheck {
  ExchangeOutcome outcome;
  std::optional<ModbusReply> reply;
};

// Appends the PDU of `request` to `out`. The request is assumed valid.
void encode_request_pdu(const ModbusRequest& request, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> request_pdu(const ModbusRequest& request);

// A WriteMultipleRegisters request of 1..=123 values that stays inside the address space.
std::expected<ModbusRequest, RequestError> write_registers_request(std::uint16_t address,
                                                                   std::vector<std::uint16_t> values);

// The server-side request parser.
std::expected<ModbusRequest, RequestError> decode_request_pdu(std::span<const std::uint8_t> pdu);

// Checks a reply PDU against the request it answers. Never fails as a call: a bad reply is a
// Failed outcome carrying the RequestError text, without a reply.
ReplyCheck check_reply_pdu(const ModbusRequest& request, std::span<const std::uint8_t> pdu);
// The same check, returning the error itself.
std::expected<ModbusReply, RequestError> decode_reply_pdu(const ModbusRequest& request,
                                                          std::span<const std::uint8_t> pdu);
// Both, with a register read's values written into `room`, which the reply's ReplyRegisters
// then owns: a caller that hands each reply's list back for the next one allocates none.
ReplyCheck check_reply_pdu(const ModbusRequest& request, std::span<const std::uint8_t> pdu,
                           std::vector<std::uint16_t> room);
std::expected<ModbusReply, RequestError> decode_reply_pdu(const ModbusRequest& request,
                                                          std::span<const std::uint8_t> pdu,
                                                          std::vector<std::uint16_t> room);

// Flag i is bit (i mod 8) of byte (i div 8). The data must hold `quantity` bits.
std::vector<bool> unpack_bits(std::span<const std::uint8_t> data, std::size_t quantity);
// Consecutive big-endian words; an odd last byte is ignored.
std::vector<std::uint16_t> registers_from_bytes(std::span<const std::uint8_t> data);

// "Read HR 100..109 (10)", "Write CO 17 = ON", "Write HR 40 = 1234 (0x04D2)".
std::string request_short_label(const ModbusRequest& request);
// "ok", "exception 02 (Illegal data address)", "no reply in 500 ms", ...
std::string outcome_text(const ExchangeOutcome& outcome, std::uint32_t timeout_ms);

}  // namespace mb
