/*
 * Turns doubles into JSON number text and decimal text back into doubles; the two functions share
 * no state. The writer picks plain or exponent notation by magnitude. The reader first walks the
 * text itself to enforce its grammar, then lets from_chars compute the value and uses what the
 * walk counted to settle results outside the double range.
 */
#include "number_text.hpp"

#include <charconv>
#include <cmath>

namespace mb::detail {

std::string json_float(double x) {
  const double a = std::fabs(x);
  // Zero is tested apart because it lies below the 1e-5 bound. 1e16 itself already takes the
  // exponent form and comes out as 1e+16.
  if (a == 0.0 || (a >= 1e-5 && a < 1e16)) {
    std::string s = korv::text::shortest_decimal(x);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return std::string(buf, r.ptr);
}

}  // namespace mb::detail

#include <algorithm>
#include <limits>

namespace mb::detail {

std::optional<double> parse_decimal(std::string_view s, bool words) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars takes no leading plus, so the sign is cut off here and applied again at the end.
  std::string_view body = s.substr(i);
  if (words) {
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "inf" || lower == "infinity") {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  }
  std::size_t digits = 0;
  long int_digits = 0;       // significant digits before the point
  long leading_zeros = 0;    // zeros after the point before the first significant digit
  bool significant = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') significant = true;
    if (significant) ++int_digits;
    ++i, ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (s[i] != '0') significant = true;
      if (!significant) ++leading_zeros;
      ++i, ++digits;
    }
  }
  // Also turns away inf and nan when words is false, which from_chars would accept.
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // The cap stops a long run of exponent digits from overflowing the long.
      exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
      ++i, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched when out of range, so the decimal magnitude decides: 1e400
    // gives 1 - 1 + 400 = 400 and infinity, 0.001e-400 gives -400 - 2 - 1 = -403 and zero.
    const long magnitude = int_digits > 0 ? int_digits - 1 + exponent : exponent - leading_zeros - 1;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc{} || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace mb::detail
