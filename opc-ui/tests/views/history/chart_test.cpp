// The History chart's model: the value axis, the time axis, the thinning bound and what the
// pointer picks.
#include <gtest/gtest.h>

#include <cmath>

#include "history_rows.hpp"
#include "views/history/chart.hpp"

// Checks the numbers behind the History chart without drawing it: axis rounding, time span,
// pointer picks and the thinning of long runs. Most inputs come from read_of, which builds the
// chart from the samples, and the results are compared with hand-worked values. The point
// comparison is exact and sits in the global namespace beside ImVec2, where argument-dependent
// lookup finds it when whole vectors of points are compared.
inline bool operator==(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }

namespace opc::ui::views {
namespace {

using testing::number_at;
using testing::read_of;
using testing::t0;

TEST(HistoryChartAxis, RoundedSteps) {
  struct Case {
    std::optional<std::pair<double, double>> range;
    ValueAxis axis;
  };
  const std::vector<Case> cases{
      {std::make_pair(5.0, 5.0), {4, 6, 1, 0}},
      {std::nullopt, {0, 1, 0.5, 1}},
      {std::make_pair(0.0, 100.0), {0, 100, 50, 0}},
      {std::make_pair(12.3, 13.9), {12, 14, 1, 0}},
      {std::make_pair(0.01, 0.04), {0.01, 0.04, 0.01, 2}},
      {std::make_pair(-3.0, 7.0), {-5, 10, 5, 0}},
  };
  // A flat range is widened by one on both sides, so 5 to 5 becomes 4 to 6 and keeps a height; no
  // range falls back to 0 to 1. Otherwise the ends move out to multiples of the step: −3 to 7 with
  // step 5 gives −5 to 10. The decimals follow the step, two for 0.01.
  for (const Case& c : cases) {
    const ValueAxis a = value_axis(c.range);
    EXPECT_NEAR(a.bottom, c.axis.bottom, 1e-9);
    EXPECT_NEAR(a.top, c.axis.top, 1e-9);
    EXPECT_NEAR(a.step, c.axis.step, 1e-12);
    EXPECT_EQ(a.decimals, c.axis.decimals);
  }
}

TEST(HistoryChartAxis, OneSampleSpan) {
  // A lone raw sample has no extent, so the span is 1 rather than 0; a lone processed one gets its
  // interval, here the default 300,000 ms. With two samples the span runs between them, 5000, and
  // not to the end of the query at 9000.
  EXPECT_EQ(time_axis(read_of({number_at(t0, 1)}, false, t0, t0 + 1000)).span, 1);
  EXPECT_EQ(time_axis(read_of({number_at(t0, 1)}, true, t0, t0 + 3'600'000)).span, 300'000);
  EXPECT_EQ(time_axis(read_of({number_at(t0, 1), number_at(t0 + 5000, 2)}, false, t0, t0 + 9000)).span, 5000);
}

TEST(HistoryChartPick, NearestSampleAndBands) {
  HistoryResult r = read_of({number_at(t0, 1), number_at(t0 + 1000, 2), number_at(t0 + 60'000, 3)}, false, t0,
                            t0 + 100'000);
  // Replaces the gaps read_of derived from the samples. Both ends belong to the band, as the picks
  // at 20,000 and 50,000 show, and a gap is identified by its start time where a sample is
  // identified by its index.
  r.chart.gaps = {{t0 + 20'000, t0 + 50'000, GapKind::NoData}};
  EXPECT_EQ(pick_at(r, t0 + 500), (ChartPick{ChartPick::Kind::Sample, 0}));  // halfway: the earlier
  EXPECT_EQ(pick_at(r, t0 + 501), (ChartPick{ChartPick::Kind::Sample, 1}));
  EXPECT_EQ(pick_at(r, t0 - 10), (ChartPick{ChartPick::Kind::Sample, 0}));
  EXPECT_EQ(pick_at(r, t0 + 90'000), (ChartPick{ChartPick::Kind::Sample, 2}));  // past the end: the last
  EXPECT_EQ(pick_at(r, t0 + 50'000),
            (ChartPick{ChartPick::Kind::Gap, t0 + 20'000}));  // a band before the nearer sample
  EXPECT_EQ(pick_at(r, t0 + 20'000), (ChartPick{ChartPick::Kind::Gap, t0 + 20'000}));
  EXPECT_EQ(pick_at(read_of({}, false, t0, t0 + 1), t0), ChartPick{});
}

TEST(HistoryChartThinning, FourPointsPerColumn) {
  std::vector<HistorySample> samples;
  for (int i = 0; i < 50'000; ++i) samples.push_back(number_at(t0 + i * 100, std::sin(i * 0.37) * 50 + (i % 7)));
  const HistoryResult r = read_of(std::move(samples), false, t0, t0 + 5'000'000);
  ASSERT_EQ(r.chart.runs.size(), 1u);
  // The plot runs from 48 to 648, which is 600 columns for 50,000 samples, about 83 in each. Four
  // points per column put the ceiling at 2400.
  const PlotBox plot{48, 26, 648, 212};
  std::size_t points = 0;
  for (const auto& line : run_polylines(r, plot)) points += line.size();
  EXPECT_GT(points, 1200u);
  EXPECT_LE(points, 2400u);
  // The extremes of every column survive.
  const auto lines = run_polylines(r, plot);
  float least = 1e9f, most = -1e9f;
  for (const ImVec2& p : lines[0]) {
    least = std::min(least, p.y);
    most = std::max(most, p.y);
  }
  // Screen y grows downwards, so the least y belongs to the greatest value of the range and the
  // greatest y to the least value.
  const ValueAxis v = value_axis(r.chart.range);
  EXPECT_NEAR(least, value_y(plot, v, r.chart.range->second), 1e-3);
  EXPECT_NEAR(most, value_y(plot, v, r.chart.range->first), 1e-3);
  // A short run stays whole.
  std::vector<ImVec2> out;
  const std::vector<ImVec2> few{{1, 1}, {1.2f, 5}, {1.4f, 2}, {1.6f, 9}, {1.8f, 3}};
  thin_points(few, 600, out);
  EXPECT_EQ(out.size(), few.size());
  out.clear();
  thin_points(few, 2, out);  // one column of five: first (also the least y), greatest y, last
  EXPECT_EQ(out, (std::vector<ImVec2>{{1, 1}, {1.6f, 9}, {1.8f, 3}}));
}

TEST(HistoryChartThinning, ExtremeTiesKeepTheEarlier) {
  const std::vector<ImVec2> points{{0, 3}, {1, 7}, {2, 7}, {3, 1}};
  const auto by_y = [](const ImVec2& a, const ImVec2& b) { return a.y < b.y; };
  // With a less-than comparator the extreme is the greatest y. Indexes 1 and 2 both hold 7, and
  // the first of them wins.
  EXPECT_EQ(index_of_extreme(points, by_y), 1u);
}

}  // namespace
}  // namespace opc::ui::views
