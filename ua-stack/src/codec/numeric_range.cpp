// The NumericRange text form, read and written.
#include "ua/numeric_range.hpp"

#include <charconv>
#include <optional>

namespace ua {

namespace {
// A run of decimal digits that fits UInt32, and nothing else.
std::optional<std::uint32_t> index_of(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The characters are known to be digits here, so overflow is what remains: 4294967295 passes and
  // 4294967296 is refused.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}
}  // namespace

// Splits at commas into dimensions: "1:3,5" gives 1 to 3 and then 5 to 5. Empty text, and an empty
// part as in "1," or ",1", are refused because index_of takes no empty digits.
std::expected<NumericRange, Error> NumericRange::parse(std::string_view text) {
  auto refused = [&] {
    return std::unexpected(Error{status::BadIndexRangeInvalid, "`" + std::string(text) + "` is not a NumericRange"});
  };
  NumericRange out;
  std::string_view rest = text;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    const auto colon = part.find(':');
    Dimension d;
    if (colon == std::string_view::npos) {
      auto i = index_of(part);
      if (!i) return refused();
      d.min = d.max = *i;
    } else {
      auto lo = index_of(part.substr(0, colon));
      auto hi = index_of(part.substr(colon + 1));
      // The range must grow, so "5:5" is refused and a single index is written "5"; a second colon
      // fails in index_of.
      if (!lo || !hi || *lo >= *hi) return refused();
      d.min = *lo;
      d.max = *hi;
    }
    out.dimensions.push_back(d);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return out;
}

std::string NumericRange::text() const {
  std::string out;
  for (const auto& d : dimensions) {
    if (!out.empty()) out += ',';
    out += std::to_string(d.min);
    // Equal ends are written as one index, since parse refuses "5:5".
    if (d.max != d.min) out += ':' + std::to_string(d.max);
  }
  return out;
}

}  // namespace ua
