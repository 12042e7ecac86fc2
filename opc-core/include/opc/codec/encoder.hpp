#pragma once
// The OPC UA Binary value encoder.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/decode_error.hpp"
#include "opc/codec/values.hpp"

namespace opc {

struct EncodeError {
  enum class Kind : std::uint8_t {
    TypeMismatch,        // what, expected, found
    MissingField,        // type name (what), field name (expected)
    NoSchema,            // type name
    NoEncodingId,        // type name
    NotEncodable,        // what
    TooLong,             // what
    TooDeep,             // limit
    DimensionsMismatch,
    Other,               // text (what)
    NotDecodable,        // decode error
  };
  Kind kind = Kind::Other;
  std::string what;
  std::string expected;
  std::string found;
  std::uint64_t limit = 0;
  std::optional<DecodeError> decode_error;

  std::string text() const;
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

struct Writer {
  std::vector<std::uint8_t> out;
  DecodeLimits limits;
  std::uint64_t depth = 0;
};

std::expected<void, EncodeError> encode_value(Writer& writer, const VariantValue& value);
// Limits 1,000,000 / 16,777,216 / 32 and the depth counter at 1.
std::expected<std::vector<std::uint8_t>, EncodeError> encode_value_bytes(const VariantValue& value);
std::expected<void, EncodeError> write_byte_string(Writer& writer, const UaByteString& bytes);
std::expected<void, EncodeError> write_ua_string(Writer& writer, const UaString& text);
std::expected<void, EncodeError> write_node_id(Writer& writer, const NodeId& node, std::uint8_t flags);
std::expected<void, EncodeError> encode_structure_body(Writer& writer, const Structure& structure);
// The body of one value of any built-in type (no Variant encoding byte).
std::expected<void, EncodeError> encode_wire_body(Writer& writer, const WireValue& value);

}  // namespace opc
