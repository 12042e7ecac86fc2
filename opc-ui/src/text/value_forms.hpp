#pragma once
// Two text forms of the flows: the structural text of a value, which names every kind and
// field (a history sample that is an array is shown by it), and one CSV cell of any text.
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

}  // namespace opc::ui
