#include "fmt/value_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/hex_text.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"

namespace korvel {
namespace {

// The value rounded exactly to `decimals` fractional digits, ties to the even digit.
std::string fixed_text(double x, int decimals) {
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

}  // namespace

std::string one_decimal_text(double x) {
  if (!std::isfinite(x)) {
    char buf[16];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
  }
  std::string text = fixed_text(x, 1);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string duration_ms_text(std::int64_t ms) {
  if (ms <= 999) return fmt::format("{} ms", ms);
  if (ms <= 59999) return one_decimal_text(static_cast<double>(ms) / 1000.0) + " s";
  return one_decimal_text(static_cast<double>(ms) / 60000.0) + " min";
}

std::string hex_bytes_text(std::span<const std::uint8_t> bytes) { return korv::hex_pairs_text(bytes); }

std::string utc_datetime_text(std::int64_t ms) {
  constexpr std::int64_t day_ms = 86400000;
  std::int64_t days = ms / day_ms;
  std::int64_t rem = ms % day_ms;
  if (rem < 0) {
    rem += day_ms;
    days -= 1;
  }
  // Civil date from a day count (day 0 = 1970-01-01), through eras of 400 years that start on
  // 0000-03-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) year += 1;

  const std::string year_text =
      year < 0 ? fmt::format("-{:03}", -year) : fmt::format("{:04}", year);
  const std::int64_t h = rem / 3600000, mi = rem / 60000 % 60, se = rem / 1000 % 60, milli = rem % 1000;
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", year_text, month, day, h, mi, se, milli);
}

std::string tag_float_text(double x) {
  if (!std::isfinite(x)) {
    char buf[16];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
    std::string t = ec == std::errc() ? std::string(buf, ptr) : std::string();
    return t == "nan" || t == "-nan" ? std::string("NaN") : t;
  }
  const double a = std::fabs(x);
  if (a >= 18446744073709551616.0) {
    // Beyond an unsigned 64-bit integer part: every such double is whole, so the exact digits
    // are grouped with the sign and no fraction.
    return (x < 0 ? "-" : "") + korv::group_digit_text(fixed_text(a, 0));
  }
  const double whole = std::trunc(a);
  std::uint64_t i = static_cast<std::uint64_t>(whole);
  std::string fraction = fixed_text(std::fabs(a - whole), 3);
  if (fraction.starts_with('1')) {
    i += 1;
    fraction = "0.000";
  }
  std::string digits = fraction.substr(2);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty() && i < 1000) digits = "0";
  const bool nonzero = i != 0 || digits.find_first_not_of('0') != std::string::npos;
  std::string out = x < 0 && nonzero ? "-" : "";
  out += korv::group_digits(i);
  if (!digits.empty()) {
    out.push_back('.');
    out += digits;
  }
  return out;
}

std::vector<std::uint8_t> parse_hex_bytes(std::string_view text) {
  // Never refused: every other character separates, and a digit without its pair is dropped.
  static constexpr korv::HexRules rules{false, "", true, korv::HexRules::Prefix::separates,
                                        korv::HexRules::Pairs::drop_lone};
  return korv::parse_hex_text(text, rules).value_or(std::vector<std::uint8_t>{});
}

std::optional<std::string> hex_trailing_digit_text(std::string_view text) {
  static constexpr korv::HexRules rules{false, "", true, korv::HexRules::Prefix::separates,
                                        korv::HexRules::Pairs::drop_lone_inside};
  const auto read = korv::parse_hex_text(text, rules);
  if (read) return std::nullopt;
  return korv::hex_error_text(text, read.error());
}

std::optional<std::string> hex_fault_text(std::string_view text) {
  // The walk a frame's reader takes, except that a digit without its pair inside the text stays
  // dropped as the page drops it: what is left is a character that is not hex, or a lone last digit.
  static constexpr korv::HexRules rules{false, "\t\n\f\r ,-:;_", false, korv::HexRules::Prefix::anywhere,
                                        korv::HexRules::Pairs::drop_lone_inside};
  const auto read = korv::parse_hex_text(text, rules);
  if (read) return std::nullopt;
  return korv::hex_error_text(text, read.error());
}

}  // namespace korvel
