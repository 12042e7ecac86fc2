#pragma once
// The one error of every reader of OPC UA Binary, and the limits they work under.
#include <array>
#include <cstdint>
#include <string>

#include "opc/nodeid/node_id.hpp"

namespace opc {

struct DecodeLimits {
  std::uint64_t max_array_length = 1'000'000;
  std::uint64_t max_string_length = 16'777'216;
  std::uint64_t max_depth = 32;
};

struct DecodeErrorKind {
  enum class Code : std::uint8_t {
    Truncated,                   // needed, at
    NotAMessageType,             // bytes
    NotAService,                 // node
    NoSchema,                    // name
    InvalidLength,               // length
    ArrayTooLong,                // a = length, b = limit
    ArrayCannotFit,              // a = count, b = remaining
    LengthOverLimit,             // a = length, b = limit
    InvalidUtf8,
    BadNodeIdEncoding,           // byte
    BadVariantMask,              // byte
    BadExtensionObjectEncoding,  // byte
    DimensionsMismatch,          // a = element count
    TooDeep,                     // a = limit
    BodyLengthMismatch,          // a = declared, b = used
  };
  Code code = Code::Truncated;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::int32_t length = 0;
  std::uint8_t byte = 0;
  std::array<std::uint8_t, 3> bytes{};
  NodeId node;
  std::string name;

  static DecodeErrorKind truncated(std::uint64_t needed, std::uint64_t at);
  static DecodeErrorKind not_a_message_type(std::array<std::uint8_t, 3> bytes);
  static DecodeErrorKind not_a_service(NodeId node);
  static DecodeErrorKind no_schema(std::string name);
  static DecodeErrorKind invalid_length(std::int32_t length);
  static DecodeErrorKind with_pair(Code code, std::uint64_t a, std::uint64_t b);
  static DecodeErrorKind with_byte(Code code, std::uint8_t byte);
  static DecodeErrorKind simple(Code code, std::uint64_t a = 0);

  // The kind's own text ("length -2 is not valid").
  std::string text() const;
  friend bool operator==(const DecodeErrorKind&, const DecodeErrorKind&) = default;
};

struct DecodeError {
  std::string path;
  DecodeErrorKind kind;
  std::uint64_t position = 0;

  // "message ends at byte 7, Message header needs 1 more byte" for Truncated, otherwise
  // "{path} at byte {position}: {kind text}".
  std::string text() const;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

}  // namespace opc
