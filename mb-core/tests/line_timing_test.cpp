// t3.5 at several baud rates: rounded up below the fixed value's threshold, fixed above it.
#include <gtest/gtest.h>

#include "mb/line_timing.hpp"

namespace mb {
namespace {

TEST(LineTiming, T35AtEachBaud) {
  struct Case {
    std::uint32_t baud;
    std::uint32_t us;
  };
  const Case cases[] = {
      {0, 38'500'000},  // a baud of 0 counts as 1
      {1, 38'500'000}, {300, 128'334}, {1200, 32'084}, {2400, 16'042}, {4800, 8'021},
      {9600, 4'011},    // 4010.4
      {14400, 2'674},   // 2673.6
      {19200, 2'006},   // 2005.2, rounded up, not to the nearest
      {19201, 1'750}, {38400, 1'750}, {115200, 1'750},
  };
  for (const auto& c : cases) EXPECT_EQ(t35_us(c.baud), c.us) << c.baud;
}

}  // namespace
}  // namespace mb
