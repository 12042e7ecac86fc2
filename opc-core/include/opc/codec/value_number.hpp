#pragma once
// A value's number, for every reader that charts, compares or labels one: the ten numeric kinds
// (SByte to Double) have one; Boolean, StatusCode, the other kinds, structures and arrays have
// none.
#include <cstdint>
#include <optional>
#include <string>

#include "opc/codec/values.hpp"

namespace opc {

// An integer kind's value as its sign and magnitude: two integers of different kinds compare
// exactly, where doubles would make 2^53 + 1 equal to 2^53.
struct WireInteger {
  bool negative = false;
  std::uint64_t magnitude = 0;
  friend bool operator==(const WireInteger&, const WireInteger&) = default;
};

// The integer of SByte to UInt64; none for any other kind, Float and Double included.
std::optional<WireInteger> wire_integer(const WireValue& value);
// The number of SByte to Double as a double; a 64-bit integer beyond 2^53 rounds to the nearest
// double. NaN and the infinities are numbers here: a reader that cannot show them drops them.
std::optional<double> wire_number(const WireValue& value);
// The number of a Variant's scalar; none for null, an array or a kind without a number.
std::optional<double> variant_number(const VariantValue& value);
// The number as a text: an integer from its own digits (exact beyond 2^53), a Float or Double
// in the value texts' form; none for any other kind.
std::optional<std::string> wire_number_text(const WireValue& value);

}  // namespace opc
