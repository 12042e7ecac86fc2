// The number of a value, for charts, comparisons and labels alike.
#include "opc/codec/value_number.hpp"

#include "opc/codec/value_csv.hpp"
#include "opc/codec/value_text.hpp"

namespace opc {
namespace {

// Splits a signed value into a sign flag and a magnitude. For -5 the steps are v + 1 = -4, negated
// 4, plus 1 = 5, giving {true, 5}; zero takes the second return and is never flagged negative.
WireInteger signed_integer(std::int64_t v) {
  // -(v + 1) + 1 keeps the most negative value in range.
  if (v < 0) return {true, static_cast<std::uint64_t>(-(v + 1)) + 1};
  return {false, static_cast<std::uint64_t>(v)};
}

WireInteger unsigned_integer(std::uint64_t v) { return {false, v}; }

}  // namespace

// Covers the eight integer tags and keeps all 64 bits, which a detour through double would not.
// Floats, booleans and other values give nullopt. Dereferencing get_if is valid because the switch
// has just matched the same tag, so keep the two in step.
std::optional<WireInteger> wire_integer(const WireValue& value) {
  switch (value.tag()) {
    case WireValue::SByte: return signed_integer(*value.get_if<WireValue::SByte>());
    case WireValue::Byte: return unsigned_integer(*value.get_if<WireValue::Byte>());
    case WireValue::Int16: return signed_integer(*value.get_if<WireValue::Int16>());
    case WireValue::UInt16: return unsigned_integer(*value.get_if<WireValue::UInt16>());
    case WireValue::Int32: return signed_integer(*value.get_if<WireValue::Int32>());
    case WireValue::UInt32: return unsigned_integer(*value.get_if<WireValue::UInt32>());
    case WireValue::Int64: return signed_integer(*value.get_if<WireValue::Int64>());
    case WireValue::UInt64: return unsigned_integer(*value.get_if<WireValue::UInt64>());
    default: return std::nullopt;
  }
}

// Accepts the integer tags plus Float and Double. A 64-bit integer beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992. Use wire_integer where exact digits matter. NaN and
// infinities pass through unchanged.
std::optional<double> wire_number(const WireValue& value) {
  switch (value.tag()) {
    case WireValue::SByte: return static_cast<double>(*value.get_if<WireValue::SByte>());
    case WireValue::Byte: return static_cast<double>(*value.get_if<WireValue::Byte>());
    case WireValue::Int16: return static_cast<double>(*value.get_if<WireValue::Int16>());
    case WireValue::UInt16: return static_cast<double>(*value.get_if<WireValue::UInt16>());
    case WireValue::Int32: return static_cast<double>(*value.get_if<WireValue::Int32>());
    case WireValue::UInt32: return static_cast<double>(*value.get_if<WireValue::UInt32>());
    case WireValue::Int64: return static_cast<double>(*value.get_if<WireValue::Int64>());
    case WireValue::UInt64: return static_cast<double>(*value.get_if<WireValue::UInt64>());
    case WireValue::Float: return static_cast<double>(*value.get_if<WireValue::Float>());
    case WireValue::Double: return *value.get_if<WireValue::Double>();
    default: return std::nullopt;
  }
}

// An array has no single number, so it yields nullopt just as a null variant does.
std::optional<double> variant_number(const VariantValue& value) {
  const WireValue* scalar = value.as_scalar();
  if (scalar == nullptr) return std::nullopt;
  return wire_number(*scalar);
}

// Floats must be handled before integer_text, which returns an empty string for them.
std::optional<std::string> wire_number_text(const WireValue& value) {
  switch (value.tag()) {
    case WireValue::Float: return ua_float_text(*value.get_if<WireValue::Float>());
    case WireValue::Double: return ua_double_text(*value.get_if<WireValue::Double>());
    default: break;
  }
  std::string digits = integer_text(value);
  // An empty text is integer_text's sign for a value that is not an integer.
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace opc
