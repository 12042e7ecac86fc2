/*
 * Checks, reads and writes floating-point text. parse_float_text lets is_float_text settle the
 * grammar first, then handles the sign and the words itself and leaves the digits to
 * std::from_chars. float_text goes the other way, and its words for non-finite values are ones
 * that parse_float_text reads back.
 */
#include "korv/yaml/number.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"

namespace korv::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without its sign, and whether the sign is a minus.
std::string_view unsigned_part(std::string_view text, bool& negative) {
  negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  return text;
}

// Case is ignored, so `NaN` and `INF` count; the sign has to be taken off before the call.
bool is_word(std::string_view body) {
  return text::ascii_iequals(body, "inf") || text::ascii_iequals(body, "infinity") ||
         text::ascii_iequals(body, "nan");
}

}  // namespace

// Digits may stand on either side of the point, so `1.` and `.5` pass, while `.`, `1e` and `1_000`
// do not. The whole text has to match.
bool is_float_text(std::string_view text) {
  bool negative = false;
  std::string_view body = unsigned_part(text, negative);
  if (is_word(body)) return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == body.size();
}

std::optional<double> parse_float_text(std::string_view text) {
  if (!is_float_text(text)) return std::nullopt;
  bool negative = false;
  // std::from_chars does not accept a leading plus, so the sign is taken off here and multiplied
  // back at the end; `-0` thus keeps its sign.
  std::string_view body = unsigned_part(text, negative);
  const double sign = negative ? -1.0 : 1.0;
  if (text::ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (is_word(body)) return sign * std::numeric_limits<double>::infinity();
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // std::from_chars leaves value unchanged on this error, so value itself cannot tell too large
  // from too small.
  if (ec == std::errc::result_out_of_range) {
    // Out of range: decide between overflow and underflow by the decimal exponent of the
    // first significant digit.
    long long point = 0;  // digits before the point, after leading zeros
    long long lead_zeros_after_point = 0;
    bool seen_nonzero = false, after_point = false;
    std::size_t i = 0;
    for (; i < body.size() && (is_digit(body[i]) || body[i] == '.'); ++i) {
      if (body[i] == '.') {
        after_point = true;
        continue;
      }
      if (!seen_nonzero && body[i] == '0') {
        if (after_point) ++lead_zeros_after_point;
        continue;
      }
      seen_nonzero = true;
      if (!after_point) ++point;
    }
    long long exponent = 0;
    if (i < body.size()) {
      std::string_view e = body.substr(i + 1);
      bool eneg = false;
      if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
        eneg = e[0] == '-';
        e.remove_prefix(1);
      }
      for (char c : e) {
        exponent = exponent * 10 + (c - '0');
        // Stops early so that a very long exponent cannot overflow the integer.
        if (exponent > 100000) break;
      }
      if (eneg) exponent = -exponent;
    }
    // `123e400` gives 400 + 3 = 403 and so infinity; `0.001e-400` gives -400 - 2 = -402 and so
    // zero.
    const long long magnitude = exponent + (point > 0 ? point : -lead_zeros_after_point);
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::string float_text(double value) {
  // YAML's own words for the values that are not finite.
  return korv::text::shortest_decimal(value, {.nan = "nan", .infinity = "inf", .minus_infinity = "-inf"});
}

}  // namespace korv::yaml
