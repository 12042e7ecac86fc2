/*
 * Formats numbers, times of day and topics into short texts without keeping any state. Values that
 * cannot be shown as a time give an empty string rather than an error.
 */
#include "model/text/texts.hpp"

#include <cmath>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "korv/text/shortest_decimal.hpp"

namespace mqtt::ui {

std::string float_text(double value, bool single) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  // Zero is kept out of the exponent form and reads "0.0". 12345678 is formatted as "1.2346e+07",
  // then loses the plus sign and the leading zero to become "1.2346e7"; a negative exponent keeps
  // its sign.
  if (value != 0 && (magnitude >= 10'000'000.0 || magnitude < 0.001)) {
    std::string text = fmt::format("{:.4e}", value);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string_view exponent = std::string_view(text).substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
      negative = exponent.front() == '-';
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    return fmt::format("{}e{}{}", mantissa, negative ? "-" : "", exponent);
  }
  // Narrowing first matters: 0.1 stored as a float and widened would otherwise show the extra
  // digits of the double.
  std::string text = single ? korv::text::shortest_decimal(static_cast<float>(value)) : korv::text::shortest_decimal(value);
  // A view shows a floating-point value with its point: "21.0", not the integer-looking "21".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string time_of_day_ms(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  std::int64_t rest = ms % 1000;
  // Keeps the milliseconds within 0 to 999 for instants before 1970: -1 ms becomes second -1 and
  // 999 ms.
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(t) != seconds) return {};
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  // The calendar's years: those std::chrono::year holds.
  if (tm.tm_year + 1900L < -32767 || tm.tm_year + 1900L > 32767) return {};
  return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, rest);
}

std::string short_topic_text(std::string_view topic) {
  std::vector<std::size_t> slashes;
  for (std::size_t i = 0; i < topic.size(); ++i)
    if (topic[i] == '/') slashes.push_back(i);
  // Slashes are counted, not levels: "a/b/c/d" has three and becomes "…/b/c/d", while "a/b/c"
  // stays whole. A leading slash counts too.
  if (slashes.size() < 3) return std::string(topic);
  return fmt::format("\u2026/{}", topic.substr(slashes[slashes.size() - 3] + 1));
}

}  // namespace mqtt::ui
