// The shared duration and count texts at the edges of their ranges.
#include <gtest/gtest.h>

#include <limits>

#include "korv/text/durations.hpp"

namespace {

TEST(ElapsedText, RoundsToSecondsThenMinutesThenHours) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0 s"},           {499, "0 s"},         {500, "1 s"},           {59'499, "59 s"},
      {59'500, "1 min"},    {89'499, "1 min"},    {89'500, "2 min"},      {3'599'499, "60 min"},
      {3'599'500, "1 h 00 min"}, {5'400'000, "1 h 30 min"}, {36'000'000 + 65'000, "10 h 01 min"},
      {-2'000, "-1 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::elapsed_text(c.ms), c.text) << c.ms;
}

TEST(ElapsedText, ExtremesGiveATextWithoutOverflow) {
  EXPECT_FALSE(korv::elapsed_text(std::numeric_limits<std::int64_t>::max()).empty());
  EXPECT_FALSE(korv::elapsed_text(std::numeric_limits<std::int64_t>::min()).empty());
}

// Rounded to the nearest second before the unit is chosen, so each unit starts half a second
// early (59.6 s reads "1 min", where a truncating copy read "59 s"); a negative age is 0 s.
TEST(AgeText, RoundsThenPicksTheUnit) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {-1, "0 s"},          {0, "0 s"},           {499, "0 s"},             {500, "1 s"},
      {59'499, "59 s"},     {59'500, "1 min"},    {59'600, "1 min"},        {61'500, "1 min"},
      {3'599'499, "59 min"}, {3'599'500, "1 h 0 min"}, {3'720'000, "1 h 2 min"},
      {172'799'499, "47 h 59 min"}, {172'799'500, "2 days"}, {200'160'000, "2 days"},
      {std::numeric_limits<std::int64_t>::min(), "0 s"},
      {std::numeric_limits<std::int64_t>::max(), "106751991167 days"},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::age_text(c.ms), c.text) << c.ms;
}

TEST(GroupDigits, LargestCount) {
  EXPECT_EQ(korv::group_digits(0), "0");
  EXPECT_EQ(korv::group_digits(999), "999");
  EXPECT_EQ(korv::group_digits(1000), "1,000");
  EXPECT_EQ(korv::group_digits(18446744073709551615ull), "18,446,744,073,709,551,615");
}

}  // namespace
