// Trimmed two-decimal number text.
#include "opc/recording/number_text.hpp"

#include <charconv>
#include <cmath>

namespace opc {

std::string float_text_trimmed(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // The largest double needs 309 digits, a sign and ".00", 313 characters, so it fits.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace opc
