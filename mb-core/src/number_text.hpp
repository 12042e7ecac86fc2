#pragma once
// Number texts of the Modbus core: the map file's JSON numbers and its decimal reader.
#include <string>

#include "korv/text/shortest_decimal.hpp"

namespace mb::detail {

// Not the shared shortest decimal: a map file is JSON, where a whole number keeps ".0" (50.0)
// so that it reads back as a float, and very large or small magnitudes use an exponent rather
// than hundreds of digits. Only for finite values.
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
