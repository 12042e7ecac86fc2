#pragma once
// Number texts of the Modbus core, all from std::to_chars.
#include <string>

namespace mb::detail {

// The shortest decimal that reads back to the same value, without an exponent ("0.1", "50",
// "-30.5"); "inf", "-inf" and "NaN" for the values that are not finite.
std::string plain_shortest(double x);
std::string plain_shortest(float x);
// The shortest form for a JSON file: a whole number keeps ".0" (50.0); very large or small
// magnitudes may use an exponent. Only for finite values.
std::string json_float(double x);

}  // namespace mb::detail

#include <optional>
#include <string_view>

namespace mb::detail {

// Reads a decimal floating-point number: optional sign, digits with an optional fraction,
// optional exponent (a magnitude past the double range reads as infinity, one below it as 0).
// With `words`, inf, infinity and nan in any letter case (with an optional sign) read too.
std::optional<double> parse_decimal(std::string_view text, bool words = false);

}  // namespace mb::detail
