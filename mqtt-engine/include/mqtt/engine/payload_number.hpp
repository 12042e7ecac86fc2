#pragma once
// The number a payload carries, for the topic table's value history.
#include <optional>
#include <string_view>

#include "mqtt/types.hpp"

namespace mqtt::engine {

// A bare decimal number (white space trimmed; infinite and NaN give none), or the first
// numeric member other than "ts" of a JSON object; none otherwise.
std::optional<double> payload_number(ByteView payload);

// A text read as a bare decimal number (an optional sign, digits with an optional point, an
// optional exponent; inf, infinity and nan in any case), white space trimmed from both ends.
// None when it has another shape or is not finite; a number too small for a double is 0.
std::optional<double> text_number(std::string_view text);

}  // namespace mqtt::engine
