#pragma once
// The texts of the scalars a value cell shows besides booleans, strings and floating-point
// numbers: 64-bit integers exactly, grouped in threes; a DateTime in ISO 8601 UTC with
// milliseconds; a Guid's text form; a ByteString's hex bytes, cut when long; a LocalizedText as
// "locale: text"; a NodeId's text.
#include <cstdint>
#include <optional>
#include <string>

#include "opc/codec/values.hpp"

namespace opc::ui {

// -9,007,199,254,740,993; with decimals the fraction is zeros ("1,234.00").
std::string grouped_integer_text(std::int64_t value, std::uint8_t decimals);
std::string grouped_integer_text(std::uint64_t value, std::uint8_t decimals);

// The text of an Int64, UInt64, DateTime, Guid, ByteString, XmlElement, NodeId, ExpandedNodeId,
// StatusCode, QualifiedName or LocalizedText scalar;
// none for any other kind. 64-bit integers take `decimals` as grouped_integer_text does.
std::optional<std::string> scalar_value_text(const WireValue& value, std::uint8_t decimals = 0);

}  // namespace opc::ui
