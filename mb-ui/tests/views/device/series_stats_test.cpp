// The statistics of a chart series: now, min, avg and max, with a NaN sample and none at all.
#include <cmath>

#include <gtest/gtest.h>

#include "views/device/chart/chart.hpp"

namespace mb::ui {
namespace {

TEST(SeriesStats, NowMinAvgMax) {
  const float nan = std::nanf("");
  const std::vector<float> a{1, 2, nan};
  const auto s = series_stats(a);
  EXPECT_TRUE(std::isnan(s.now));
  EXPECT_EQ(s.min, 1);
  EXPECT_TRUE(std::isnan(s.avg));
  EXPECT_EQ(s.max, 2);
  const auto e = series_stats({});
  EXPECT_TRUE(std::isnan(e.now) && std::isnan(e.min) && std::isnan(e.avg) && std::isnan(e.max));
  const std::vector<float> b{10.04f, 10.06f};
  const auto t = series_stats(b);
  EXPECT_NEAR(t.avg, 10.05, 1e-5);
  EXPECT_NEAR(t.min, 10.04, 1e-5);
}

}  // namespace
}  // namespace mb::ui
