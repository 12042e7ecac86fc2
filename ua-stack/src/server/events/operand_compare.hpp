#pragma once
// How an event filter's where clause compares operand values: numbers by value whatever their
// built-in types, texts and names by their text, other values by equality only; and the
// pattern of the Like operator.
#include <compare>
#include <string_view>

#include "ua/types/builtins.hpp"

namespace ua::server {

// The order of two values; unordered when either is null, they cannot be compared, or they are
// unequal values of a kind without an order (NodeIds, Guids, ByteStrings, arrays).
std::partial_ordering compare_operands(const Variant& a, const Variant& b);
// Whether `text` matches a Like pattern: % any run of characters, _ one character, [abc] and
// [a-z] one of a set, [^…] one character outside it, \ takes the next character as itself.
bool like_matches(std::string_view text, std::string_view pattern);

}  // namespace ua::server
