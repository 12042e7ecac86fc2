// The number a payload carries: a bare number, or the first numeric member of a JSON object.
#include "mqtt/engine/payload_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "korv/text/unicode.hpp"
#include "mqtt/json_number.hpp"

namespace mqtt::engine {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a number too large or too small for a double: whether it is too small (its magnitude
// below 1, so it rounds to zero) rather than too large. `t` has the shape read_plain_number
// checked, without its sign.
bool below_one(std::string_view t) {
  std::int64_t before_point = 0, leading_zeros = 0;
  bool point = false, nonzero = false;
  std::size_t i = 0;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      point = true;
      continue;
    }
    if (!point) ++before_point;
    if (!nonzero && t[i] == '0') ++leading_zeros;
    else nonzero = true;
  }
  // The exponent saturates: any exponent beyond a million decides the sign of the magnitude.
  std::int64_t exponent = 0;
  bool negative = false;
  if (i < t.size()) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    for (; i < t.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 1'000'000);
  }
  // The power of ten of the first significant digit.
  const std::int64_t magnitude = before_point - leading_zeros - 1 + (negative ? -exponent : exponent);
  return magnitude < 0;
}

// An optional sign, digits with an optional point, an optional exponent; or inf, infinity,
// nan in any case. Gives the value, or none when the text has another shape.
std::optional<double> read_plain_number(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (korv::text::ascii_iequals(t, "inf") || korv::text::ascii_iequals(t, "infinity"))
    return negative ? -HUGE_VAL : HUGE_VAL;
  if (korv::text::ascii_iequals(t, "nan")) return std::nan("");
  std::size_t i = 0, digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // 1e999 is not finite; 1e-999 is a finite number that rounds to zero.
  if (ec == std::errc::result_out_of_range) v = below_one(t) ? 0.0 : HUGE_VAL;
  else if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

std::optional<double> text_number(std::string_view text) {
  auto v = read_plain_number(korv::text::trim_white_space(text));
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<double> payload_number(ByteView payload) {
  // Text that is not UTF-8 gives none without a check of its own: a bare number is ASCII,
  // trimming stops at a byte that is no character, and the JSON reader checks its strings.
  const std::string_view text = as_text(payload);
  // A text that opens an object is no bare number, trimmed or not.
  if (!text.starts_with('{'))
    if (auto v = read_plain_number(korv::text::trim_white_space(text))) return std::isfinite(*v) ? v : std::nullopt;
  return json_first_member_number(text, "ts");
}

}  // namespace mqtt::engine
