#pragma once
// The parsers of one typed input: a scalar of one of the twelve editable built-in types, or a
// comma-separated list of them, each giving the value or the sentence that says what is wrong.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/values.hpp"

namespace opc::ui {

// The twelve editable built-in types: Boolean (0) to String (11), the built-in type id minus 1.
enum class ScalarKind : std::uint8_t {
  Boolean = 0, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, String,
};

std::string_view scalar_type_name(ScalarKind kind);
// "-1,234,567": digits grouped by three with ",".
std::string grouped_integer_text(__int128 value);

std::expected<WireValue, std::string> parse_scalar_input(ScalarKind kind, std::string_view text);
// Pieces split at each comma; an unquoted String piece is taken without the blanks around it
// ("alpha, beta" is two elements, "alpha" and "beta"), a quoted one ("" for a quote inside)
// keeps them and can hold commas.
std::expected<std::vector<WireValue>, std::string> parse_array_input(ScalarKind kind, std::string_view text);
// The text parse_array_input reads back as the same elements: ", " between numbers and
// Booleans, Strings joined by "," and quoted where needed.
std::string array_input_text(const VariantArray& array);
// A value as edit text: a scalar's value_text, an array's array_input_text.
std::string input_text(const VariantValue& value);

}  // namespace opc::ui
