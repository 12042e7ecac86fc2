#pragma once
// The number a payload carries, for the topic table's value history.
#include <optional>

#include "mqtt/types.hpp"

namespace mqtt::engine {

// A bare decimal number (white space trimmed; infinite and NaN give none), or the first
// numeric member other than "ts" of a JSON object; none otherwise.
std::optional<double> payload_number(ByteView payload);

}  // namespace mqtt::engine
