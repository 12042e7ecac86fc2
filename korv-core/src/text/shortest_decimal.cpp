#include "korv/text/shortest_decimal.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korv::text {
namespace {

// The shortest significant digits that read back to the value (std::to_chars's scientific
// form), then laid out without the exponent: 1e39 is "1" and 39 zeros, not the 39 exact digits
// of the double nearest it, which the fixed form's fewest characters would give.
template <class T>
std::string shortest_of(T value, const NonFiniteWords& words) {
  if (std::isnan(value)) return std::string(words.nan);
  if (std::isinf(value)) return std::string(value < 0 ? words.minus_infinity : words.infinity);
  std::array<char, 64> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  if (ec != std::errc()) return std::string(words.nan);
  const std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  const int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;
  // The digits stand for d.ddd × 10^exponent.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
    out += '.';
    out.append(digits, static_cast<std::size_t>(exponent) + 1);
  }
  return out;
}

}  // namespace

std::string shortest_decimal(double value, const NonFiniteWords& words) { return shortest_of(value, words); }
std::string shortest_decimal(float value, const NonFiniteWords& words) { return shortest_of(value, words); }

}  // namespace korv::text
