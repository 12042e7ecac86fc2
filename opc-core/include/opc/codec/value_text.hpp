#pragma once
// The value texts of decoded fields: the plain style (inside Variants) and the annotated
// style (structure fields, with their value hints).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/structure_table.hpp"
#include "opc/codec/values.hpp"

namespace opc {

std::string plain_value_text(const WireValue& value);
std::string annotated_value_text(const WireValue& value, ValueHint hint);
std::string hinted_integer_text(std::int64_t value, bool is_unsigned, ValueHint hint);
// An integer variant (SByte to UInt64) in decimal; empty for any other type.
std::string integer_text(const WireValue& value);
// null gives null_text; at most 256 characters quoted whole; longer ones cut with the byte count.
std::string quoted_string_text(const std::optional<std::string_view>& text, std::string_view null_text);
// At most 256 characters, else the first 256 and "…".
std::string cut_text(std::string_view text);
// The first 32 bytes in upper-case hex, then "… (n bytes)" when longer.
std::string bytes_hex_text(std::span<const std::uint8_t> bytes);
// "2024-05-01 12:00:00.250Z", "null (0)", "before 1601 (ticks t)", "after 9999 (ticks t)".
std::string datetime_text(std::int64_t ticks);
std::string qualified_name_text(std::uint16_t namespace_index, const std::optional<std::string_view>& name);
// "Int32 42", "null", "Double [2x3] 1, 2, 3, 4, 5, 6".
std::string wire_variant_text(const VariantValue& value);
std::string variant_array_text(std::uint8_t element_type, bool present, std::size_t length,
                               const std::optional<std::vector<std::int32_t>>& dimensions,
                               std::span<const std::string> texts);
std::string join_texts(std::span<const std::string> texts, std::string_view separator);
// The OPC UA attribute name for AttributeId 1 to 27.
std::optional<std::string_view> attribute_name(std::uint32_t attribute_id);

}  // namespace opc
