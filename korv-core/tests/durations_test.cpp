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

TEST(GroupDigits, LargestCount) {
  EXPECT_EQ(korv::group_digits(0), "0");
  EXPECT_EQ(korv::group_digits(999), "999");
  EXPECT_EQ(korv::group_digits(1000), "1,000");
  EXPECT_EQ(korv::group_digits(18446744073709551615ull), "18,446,744,073,709,551,615");
}

}  // namespace
