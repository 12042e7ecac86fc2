#include "korv/text/shortest_decimal.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace korv::text {
namespace {

template <class T>
std::string shortest_of(T value, const NonFiniteWords& words) {
  if (std::isnan(value)) return std::string(words.nan);
  if (std::isinf(value)) return std::string(value < 0 ? words.minus_infinity : words.infinity);
  // The longest shortest fixed form of a double is a sign and 309 digits (-1.8e308) or "0."
  // and 324 places (5e-324): 400 bytes hold either.
  std::array<char, 400> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return std::string(words.nan);
  return std::string(buffer.data(), end);
}

}  // namespace

std::string shortest_decimal(double value, const NonFiniteWords& words) { return shortest_of(value, words); }
std::string shortest_decimal(float value, const NonFiniteWords& words) { return shortest_of(value, words); }

}  // namespace korv::text
