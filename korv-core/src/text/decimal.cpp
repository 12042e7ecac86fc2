/*
 * Recognises the text of a floating-point number without converting it, either as decimal digits
 * or as a word for infinity or NaN.
 */
#include "korv/text/decimal.hpp"

#include <cstddef>
#include <string>

#include "korv/text/unicode.hpp"

namespace korv::text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_decimal_number(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "+" fail.
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exponent;
    // "1e" and "1e+" end up here.
    if (exponent == 0) return false;
  }
  return i == t.size();
}

bool is_special_float_word(std::string_view t) {
  // Only one sign is dropped: "-inf" matches, "--inf" does not.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  const std::string lower = ascii_lower(t);
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

}  // namespace korv::text
