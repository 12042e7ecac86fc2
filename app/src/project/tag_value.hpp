#pragma once
// A tag's live value as a protocol front end reports it, and the state of that value as the
// views see it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/records.hpp"

namespace korvel {

using korv::Decoding;
using korv::TagLiveValue;
using korv::TagValue;
using korv::ValueKind;

// The text of a value: "offline", "—", "true", "-1,234,567", tag_float_text, the text itself, or
// hex bytes.
std::string tag_value_text(const TagLiveValue& value);
// A copy of the value to hand on; a missing connection becomes an idle value that says why.
std::optional<TagValue> tag_value_copy(const TagLiveValue& value, std::int64_t now_ms);

}  // namespace korvel
