/*
 * Parses an unsigned decimal integer up to `max`, allowing outer white space and one leading plus.
 */
#include "korv/text/whole_number.hpp"

#include "korv/text/unicode.hpp"

namespace korv::text {

std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max) {
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so nothing overflows: with max 255 and value 25, digit 6 fails
    // because (255 - 6) / 10 is 24.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace korv::text
