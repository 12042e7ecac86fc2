#pragma once
// Text forms of the flows: the structural text of a value, which names every kind and field (a
// history sample that is an array is shown by it), one CSV cell of any text, and a value as the
// exports write it.
#include <string>
#include <string_view>

#include "opc/codec/values.hpp"

namespace opc::ui {

// Array(VariantArray { element_type: Int32, values: Some([Int32(1), Int32(2)]), dimensions: None }).
// Never fails; no length limit.
std::string variant_debug_text(const VariantValue& value);
// The form of one scalar: Int32(1), Double(1.0), String(Some("a\nb")).
std::string scalar_debug_text(const WireValue& value);
// A float's shortest digits at its own width: positional from 0.0001 to below 1e16 ("1.0",
// "0.0001"), else scientific ("1e16", "9e-5"); "NaN", "inf", "-inf", "-0.0".
std::string float_debug_text(double value);
std::string float_debug_text(float value);

// The text unchanged, or quoted with its quotes doubled when it holds a comma, a double quote,
// a line feed or a carriage return.
std::string csv_cell(std::string_view text);

// The shortest decimal that reads back as the same number, never in exponent form ("3", "0.25",
// 1e-7 as "0.0000001"), a Float by its own digits rather than the widened double's; "NaN",
// "inf", "-inf".
std::string plain_number_text(double value);
std::string plain_number_text(float value);
// A value as the OPC UA exports write it (before quoting): a Float or Double by
// plain_number_text, any other value as the recordings' values.csv cells do (csv_value_text: an
// integer from its own digits, a DateTime as its ISO time, a LocalizedText as its text, every
// element of an array, a matrix row by row: [[1, 2, 3], [4, 5, 6]]); "" for Null.
std::string export_value_text(const VariantValue& value);

}  // namespace opc::ui
