/*
 * Formats a double in fixed notation, settling NaN and the infinities before std::to_chars runs.
 */
#include "project/number_text.hpp"

#include <charconv>
#include <cmath>

namespace korvel {

std::string shortest_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The largest double needs 309 digits and the smallest 324 decimals, so 400 holds either with
  // sign and point.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

}  // namespace korvel
