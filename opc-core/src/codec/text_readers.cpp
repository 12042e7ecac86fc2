/*
 * Reads back two kinds of text that the CSV code writes: UTC date-times, as 100 ns ticks since
 * 1601, and status codes, as a name or in hex. A date-time is checked by shape, then by ranges,
 * and finally by formatting the result again. Text that does not fit yields nothing.
 */
#include "opc/codec/text_readers.hpp"

#include <limits>

#include "korv/hex.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"

namespace opc {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits alone, and few enough not to overflow; callers run all_digits first.
std::int64_t number(std::string_view s) {
  std::int64_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date (days past the month's end roll over).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_utc_datetime(std::string_view s) {
  if (s.size() < 20 || s.back() != 'Z') return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  auto year = s.substr(0, 4), month = s.substr(5, 2), day = s.substr(8, 2), hour = s.substr(11, 2),
       minute = s.substr(14, 2), second = s.substr(17, 2);
  for (auto part : {year, month, day, hour, minute, second})
    if (!all_digits(part)) return std::nullopt;
  auto mo = number(month), d = number(day), h = number(hour), mi = number(minute), se = number(second);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h >= 24 || mi >= 60 || se >= 60) return std::nullopt;
  std::int64_t fraction = 0;
  if (s.size() > 20) {
    if (s[19] != '.') return std::nullopt;
    auto digits = s.substr(20, s.size() - 21);
    if (!all_digits(digits)) return std::nullopt;
    // The first digit is worth 1,000,000 ticks, so ".5" gives 5,000,000. Digits after the seventh
    // are checked but add nothing.
    std::int64_t scale = 1'000'000;
    for (std::size_t i = 0; i < digits.size() && i < 7; ++i) {
      fraction += (digits[i] - '0') * scale;
      scale /= 10;
    }
  }
  std::int64_t days = days_from_civil(number(year), static_cast<unsigned>(mo), static_cast<unsigned>(d));
  std::int64_t seconds = days * 86'400 + h * 3'600 + mi * 60 + se + 11'644'473'600ll;
  std::int64_t ticks;
  if (__builtin_mul_overflow(seconds, 10'000'000ll, &ticks) || __builtin_add_overflow(ticks, fraction, &ticks))
    return std::nullopt;
  if (ticks <= 0) return std::nullopt;
  auto back = datetime_csv_text(static_cast<std::uint64_t>(ticks));
  // Days past the month's end roll over, so 2023-02-30 comes back as 2023-03-02 and is refused
  // here.
  if (!back || back->substr(0, 10) != s.substr(0, 10)) return std::nullopt;
  return ticks;
}

std::optional<std::uint32_t> parse_status_code_text(std::string_view s) {
  if (s.size() > 2 && s.substr(0, 2) == "0x") {
    auto rest = s.substr(2);
    // One plus sign is accepted after the prefix; "0x+" alone is not.
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t v = 0;
    std::size_t count = 0;
    for (char c : rest) {
      const int d = korv::hex_digit_value(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint64_t>(d);
      ++count;
      // Testing inside the loop keeps v from overflowing on long input, while leading zeros may be
      // as many as they like.
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    (void)count;
    return static_cast<std::uint32_t>(v);
  }
  return status_code_by_name(s);
}

}  // namespace opc
