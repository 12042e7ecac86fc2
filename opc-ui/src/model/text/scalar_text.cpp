/*
 * Writes a scalar Variant value as display text by switching on its tag. The 64-bit integers go
 * through the digit grouping here, and the other kinds through the codec's text functions, with a
 * date reshaped to ISO form.
 */
#include "model/text/scalar_text.hpp"

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc::ui {
namespace {

// The decimals are literal zeros, not a scaling: 12 with 2 decimals gives "12.00".
std::string grouped(bool negative, std::uint64_t magnitude, std::uint8_t decimals) {
  std::string out = negative ? "-" : "";
  out += korv::group_digits(magnitude);
  if (decimals > 0) {
    out.push_back('.');
    out.append(decimals, '0');
  }
  return out;
}

// "2026-03-01T08:15:30.250Z"; the texts of a null or out-of-range time as the codec gives them.
std::string iso_datetime_text(std::int64_t ticks) {
  std::string text = datetime_text(ticks);
  // The length test comes first so that both indexes are in range; a text without the date's dash
  // and space passes through unchanged.
  if (text.size() > 10 && text[4] == '-' && text[10] == ' ') text[10] = 'T';
  return text;
}

}  // namespace

// Adding 1 before negating avoids overflow: -5 becomes 4, then 5, and the minus sign is passed on
// separately.
std::string grouped_integer_text(std::int64_t value, std::uint8_t decimals) {
  // The magnitude of the most negative value does not fit an int64; it does fit a uint64.
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  return grouped(value < 0, magnitude, decimals);
}

std::string grouped_integer_text(std::uint64_t value, std::uint8_t decimals) { return grouped(false, value, decimals); }

// None means the tag has no text here, which differs from a null value, written as "null". The
// decimals matter to the two integer kinds alone.
std::optional<std::string> scalar_value_text(const WireValue& value, std::uint8_t decimals) {
  switch (value.tag()) {
    case WireValue::Int64: return grouped_integer_text(*value.get_if<WireValue::Int64>(), decimals);
    case WireValue::UInt64: return grouped_integer_text(*value.get_if<WireValue::UInt64>(), decimals);
    case WireValue::DateTime: return iso_datetime_text(value.get_if<WireValue::DateTime>()->ticks);
    case WireValue::Guid: return guid_text(*value.get_if<WireValue::Guid>());
    case WireValue::ByteString: {
      const auto& bytes = *value.get_if<WireValue::ByteString>();
      // Only a null byte string reads "null"; an empty one goes to the hex text.
      return bytes ? bytes_hex_text(*bytes) : std::string("null");
    }
    case WireValue::LocalizedText: {
      const LocalizedText& l = *value.get_if<WireValue::LocalizedText>();
      // Missing text counts as empty. Locale "en" with text "Pump" gives "en: Pump", each part cut
      // on its own, and a null or empty locale adds no prefix.
      const std::string text = cut_text(l.text.value_or(std::string()));
      if (l.locale && !l.locale->empty()) return cut_text(*l.locale) + ": " + text;
      return text;
    }
    case WireValue::NodeId: return node_id_text(*value.get_if<WireValue::NodeId>());
    case WireValue::XmlElement: {
      const UaString& xml = value.get_if<WireValue::XmlElement>()->value;
      return xml ? cut_text(*xml) : std::string("null");
    }
    case WireValue::ExpandedNodeId: {
      const auto& boxed = *value.get_if<WireValue::ExpandedNodeId>();
      return boxed ? expanded_node_id_text(*boxed) : std::string("null");
    }
    case WireValue::StatusCode: return status_code_text(value.get_if<WireValue::StatusCode>()->code);
    case WireValue::QualifiedName: {
      const QualifiedName& name = *value.get_if<WireValue::QualifiedName>();
      // A missing name is passed on as none, so the callee can tell it from an empty one.
      return qualified_name_text(name.namespace_index, name.name ? std::optional<std::string_view>(*name.name)
                                                                 : std::optional<std::string_view>());
    }
    default: return std::nullopt;
  }
}

}  // namespace opc::ui
