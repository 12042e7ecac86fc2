/*
 * Turns a tag's live state into display text, or into a value that can be handed on. Both
 * functions branch on the variant in the live state: not connected, no value yet, or a real value.
 */
#include "project/tag_value.hpp"

#include <fmt/format.h>

#include "fmt/value_text.hpp"
#include "korv/text/durations.hpp"

namespace korvel {

std::string tag_value_text(const TagLiveValue& live) {
  if (std::holds_alternative<TagLiveValue::NotConnected>(live.state)) return "offline";
  if (std::holds_alternative<TagLiveValue::NoValue>(live.state)) return "\xE2\x80\x94";
  const TagValue& v = std::get<TagValue>(live.state);
  switch (v.kind()) {
    case ValueKind::Bool: return std::get<bool>(v.value) ? "true" : "false";
    case ValueKind::Int: {
      const std::int64_t n = std::get<std::int64_t>(v.value);
      // Negating in unsigned arithmetic keeps the lowest 64-bit integer defined:
      // -9223372036854775808 gives the magnitude 9223372036854775808, where -n would overflow.
      const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
      return (n < 0 ? "-" : "") + korv::group_digits(magnitude);
    }
    case ValueKind::Float: return tag_float_text(std::get<double>(v.value));
    case ValueKind::Text: return std::get<std::string>(v.value);
    case ValueKind::Bytes: return hex_bytes_text(std::get<std::vector<std::uint8_t>>(v.value));
  }
  return {};
}

std::optional<TagValue> tag_value_copy(const TagLiveValue& live, std::int64_t now_ms) {
  if (const auto* off = std::get_if<TagLiveValue::NotConnected>(&live.state)) {
    TagValue v;
    v.message = off->text;
    v.value = std::string();
    v.time_ms = now_ms;
    v.stale = false;
    v.status = korv::ValueStatus::no_value;
    return v;
  }
  if (const auto* value = std::get_if<TagValue>(&live.state)) return *value;
  return std::nullopt;
}

}  // namespace korvel
