// The optional double in 8 bytes: every double stays a value (NaNs and infinities too), none is
// none, and it compares as `std::optional<double>` does.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "korv/optional_double.hpp"

namespace {

using korv::OptionalDouble;

// Every entry must count as a value when stored. The last one is the hardest: it has the very bits
// of none_bits, and a double that arrives with them must still not turn into none.
TEST(OptionalDouble, EveryDoubleIsAValueThatReadsBack) {
  const double values[] = {0.0,
                           -0.0,
                           1e-310,
                           -5.5,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN(),
                           0.0 * std::numeric_limits<double>::infinity(),
                           std::nan("1"),
                           std::bit_cast<double>(OptionalDouble::none_bits)};
  for (const double v : values) {
    OptionalDouble o = v;
    ASSERT_TRUE(o.has_value()) << v;
    EXPECT_TRUE(static_cast<bool>(o));
    // A NaN only has to stay a NaN; its sign and payload may change on the way.
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(*o));
    } else {
      // Bits are compared because -0.0 == 0.0 is true and would hide a lost sign.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*o), std::bit_cast<std::uint64_t>(v));
    }
    EXPECT_EQ(o.optional().has_value(), true);
    o = std::nullopt;
    EXPECT_FALSE(o.has_value());
    EXPECT_EQ(o.value_or(7.0), 7.0);
  }
}

// Tries all 25 pairs, with std::optional giving the expected answer: none equals none, 0.0 equals
// -0.0, and NaN is unequal even to itself.
TEST(OptionalDouble, ComparesAsAStandardOptional) {
  const std::optional<double> cases[] = {std::nullopt, 0.0, -0.0, 2.5, std::numeric_limits<double>::quiet_NaN()};
  for (const auto& a : cases) {
    for (const auto& b : cases) {
      EXPECT_EQ(OptionalDouble(a) == OptionalDouble(b), a == b)
          << a.value_or(-1) << " " << b.value_or(-1);
    }
    EXPECT_EQ(OptionalDouble(a) == std::nullopt, !a.has_value());
    // a == a is false for the NaN case, so a plain true would be the wrong expectation here.
    EXPECT_EQ(OptionalDouble(a).optional() == a, a == a);
  }
}

TEST(OptionalDouble, StartsAsNoneAndResets) {
  OptionalDouble o;
  EXPECT_FALSE(o);
  // An int is accepted and becomes 3.0.
  o = 3;
  EXPECT_EQ(*o, 3.0);
  EXPECT_EQ(o, 3.0);
  o.reset();
  EXPECT_EQ(o, std::nullopt);
}

}  // namespace
