/*
 * Formats millisecond spans as text rounded to seconds, minutes, hours or days, and puts commas
 * between groups of three digits.
 */
#include "korv/text/durations.hpp"

#include <fmt/format.h>

namespace korv {

std::string elapsed_text(std::int64_t ms) {
  // Wrapping arithmetic keeps the extremes defined; they only ever come from broken metadata.
  const auto rounded = static_cast<std::int64_t>(static_cast<std::uint64_t>(ms) + 500);
  const std::int64_t s = rounded / 1000;
  if (rounded < 60000) return fmt::format("{} s", s);
  // Rounds to the nearest minute, so 90 s gives "2 min"; age_text truncates instead.
  if (static_cast<std::uint64_t>(ms) < 3599500) return fmt::format("{} min", (s + 30) / 60);
  return fmt::format("{} h {:02} min", rounded / 3600000, (s % 3600) / 60);
}

std::string age_text(std::int64_t ms) {
  const std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? 0 : ms) + 500;
  const std::uint64_t s = a / 1000;
  if (a < 60000) return fmt::format("{} s", s);
  // 3599500 is the first value that rounds to 3600 s, so it reads "1 h 0 min".
  if (ms < 3599500) return fmt::format("{} min", a / 60000);
  // The limit is 48 hours less the 500 ms of rounding, so the day count starts at 2.
  if (ms < 172799500) return fmt::format("{} h {} min", a / 3600000, (s % 3600) / 60);
  return fmt::format("{} days", a / 86400000);
}

std::string group_digit_text(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1 and
    // i = 4.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string group_digits(std::uint64_t n) { return group_digit_text(fmt::format("{}", n)); }

}  // namespace korv
