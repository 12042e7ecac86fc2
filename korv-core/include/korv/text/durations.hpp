#pragma once
// Texts for durations, ages and counts that several front ends and the shell show alike.
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

// How long something lasted, rounded to whole seconds: "59 s", then whole minutes ("60 min"),
// then "1 h 05 min" from 3,599,500 ms on. Negative durations read as seconds ("-1 s").
std::string elapsed_text(std::int64_t ms);
// How long ago: "0 s", "59 min", "1 h 30 min", "2 days"; rounded to the nearest second, a
// negative age counting as 0.
std::string age_text(std::int64_t ms);
// "1,234,567".
std::string group_digits(std::uint64_t n);
// The commas of group_digits inserted into a run of decimal digits.
std::string group_digit_text(std::string_view digits);

}  // namespace korv
