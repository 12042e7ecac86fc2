#pragma once
// Numbers as Korvel's YAML files write them.
#include <optional>
#include <string>
#include <string_view>

namespace korv::yaml {

// Whether the text follows the decimal floating-point grammar: an optional sign, then digits
// with an optional point (".5" and "5." included) and an optional exponent, or one of the words
// inf, infinity and nan in any letter case.
bool is_float_text(std::string_view text);

// The value of a text that is_float_text accepts (nullopt otherwise). Overflow gives an infinity
// with the sign, underflow a zero with the sign; nan gives a quiet NaN.
std::optional<double> parse_float_text(std::string_view text);

// The shortest decimal text that reads back as the same double, without an exponent and
// without a point for whole values: 0.1 "0.1", 2.0 "2", 1e-7 "0.0000001", -0.0 "-0".
// Non-finite values give "nan", "inf" and "-inf".
std::string float_text(double value);

}  // namespace korv::yaml
