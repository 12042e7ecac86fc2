#pragma once
// The shortest decimal of a floating-point value, as files and copies write it: the fewest
// digits that read back to the same value, never an exponent ("0.1", "50", "-30.5",
// "1000000000000000000000").
#include <string>
#include <string_view>

namespace korv::text {

// How a value that is not finite is spelt; a file format that asks for other words says so.
struct NonFiniteWords {
  std::string_view nan = "NaN";
  std::string_view infinity = "inf";
  std::string_view minus_infinity = "-inf";
};

std::string shortest_decimal(double value, const NonFiniteWords& words = {});
// A float's own shortest digits: 0.1f is "0.1", not the double's "0.10000000149011612".
std::string shortest_decimal(float value, const NonFiniteWords& words = {});

}  // namespace korv::text
