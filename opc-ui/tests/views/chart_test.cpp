// The live chart's model: the first choice, the four-series limit, the points of a late
// series, the legend's figures with NaN, the mixed-units text and the picker's rows.
#include <cmath>

#include <gtest/gtest.h>

#include "views/chart/chart_model.hpp"
#include "page_rows.hpp"

namespace opc::ui::views {
namespace {

using testing::history_of;
using testing::number_row;
using testing::text_row;

std::vector<std::uint32_t> handles(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen) {
  std::vector<std::uint32_t> out;
  for (std::size_t i : chosen) out.push_back(rows[i].handle);
  return out;
}

TEST(OpcPagesChart, FirstChoiceAndTheFourSeriesLimit) {
  std::vector<SubscriptionRow> rows = {number_row(1, "A", 1, "\xC2\xB0""C"), number_row(2, "B", 1, "bar"),
                                       number_row(3, "C", 1, "\xC2\xB0""C"), number_row(4, "D", 1, "bar"),
                                       number_row(5, "E", 1), text_row(6, "F", "x")};
  ChartSelection sel;
  seed_chosen(rows, sel);
  EXPECT_EQ(handles(rows, chosen_rows(rows, sel)), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(chart_title(rows, chosen_rows(rows, sel)), "A, C");
  EXPECT_FALSE(mixed_units_text(rows, chosen_rows(rows, sel)));

  apply_series_click(sel, 2);
  apply_series_click(sel, 4);
  apply_series_click(sel, 5);  // a fifth pick is ignored
  EXPECT_EQ(*sel.chosen, (std::vector<std::uint32_t>{1, 3, 2, 4}));
  auto picker = picker_rows(rows, sel);
  ASSERT_EQ(picker.size(), 5u);  // the text item is no candidate
  EXPECT_FALSE(picker[4].enabled);
  EXPECT_EQ(picker[4].tooltip, "Four series at most: clear one first");
  EXPECT_EQ(picker[1].dot, vantry::Role::series3);  // B is the third chosen
  EXPECT_EQ(picker_note(rows, sel), "4 of 5");

  apply_series_click(sel, 1);  // removing one shifts the colours
  EXPECT_EQ(*sel.chosen, (std::vector<std::uint32_t>{3, 2, 4}));
  picker = picker_rows(rows, sel);
  EXPECT_EQ(picker[2].dot, vantry::Role::series1);
  EXPECT_TRUE(picker[4].enabled);
  EXPECT_EQ(picker[0].unit, "\xC2\xB0""C");
  EXPECT_EQ(*mixed_units_text(rows, chosen_rows(rows, sel)),
            "(\xC2\xB0""C, bar) share one axis. Pick items with one unit for a readable scale.");

  // Series keys name the first choice; a gone handle is skipped.
  ChartSelection keyed;
  keyed.series_keys = {"D", "missing", "E"};
  seed_chosen(rows, keyed);
  EXPECT_EQ(*keyed.chosen, (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(*mixed_units_text(rows, chosen_rows(rows, keyed)),
            "(bar, Double) share one axis. Pick items with one unit for a readable scale.");
  rows.erase(rows.begin() + 3);
  EXPECT_EQ(handles(rows, chosen_rows(rows, keyed)), std::vector<std::uint32_t>{5});
}

TEST(OpcPagesChart, NothingToChartWithStringsOnly) {
  std::vector<SubscriptionRow> rows = {text_row(1, "A", "x"), text_row(2, "B", "y")};
  EXPECT_TRUE(numeric_items(rows).empty());
  ChartSelection sel;
  seed_chosen(rows, sel);
  EXPECT_TRUE(chosen_rows(rows, sel).empty());
  EXPECT_EQ(chart_title(rows, {}), "No series");
  EXPECT_EQ(not_charted_text(1), "1 item is Boolean, enumerations, text or arrays and are not charted.");
  EXPECT_EQ(not_charted_text(2), "2 items are Boolean, enumerations, text or arrays and are not charted.");
}

TEST(OpcPagesChart, LateSeriesIsRightAligned) {
  std::vector<Sample> early, late;
  for (int s = 0; s <= 300; ++s) early.push_back({1000000 + s * 1000, static_cast<double>(s)});
  for (int s = 0; s < 30; ++s) late.push_back({1000000 + 271000 + s * 1000, 50.0 + s});
  std::vector<SubscriptionRow> rows = {number_row(1, "A", 1), number_row(2, "B", 1)};
  rows[0].history = history_of(early);
  rows[1].history = history_of(late);
  const std::size_t both[] = {0, 1};
  const auto end = window_end(rows, both);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 1300000);
  const auto a = series_points(rows[0], *end, 120, 1000);
  const auto b = series_points(rows[1], *end, 120, 1000);
  EXPECT_EQ(a.size(), 120u);
  EXPECT_EQ(a.back(), 300.0f);
  EXPECT_EQ(a.front(), 181.0f);
  EXPECT_GE(b.size(), 29u);
  EXPECT_LE(b.size(), 31u);
  EXPECT_EQ(b.back(), 79.0f);
}

TEST(OpcPagesChart, LegendFiguresWithNaNAndOldSamples) {
  std::vector<SubscriptionRow> rows = {number_row(1, "A", 4), number_row(2, "B", 9)};
  rows[0].history = history_of({{1000, 1.0}, {2000, std::nan("")}, {3000, 5.0}});
  rows[1].history = history_of({{-500000, 9.0}});
  const LegendFigures a = legend_figures(rows[0], 3000, 120, 1000);
  EXPECT_EQ(a.min, 1.0);
  EXPECT_EQ(a.max, 5.0);
  ASSERT_TRUE(a.avg);
  EXPECT_TRUE(std::isnan(*a.avg));
  EXPECT_EQ(figure_text(a.avg, 2), "\xE2\x80\x94");
  EXPECT_EQ(figure_text(a.now, 2), "4.00");
  // B's newest sample is older than the window: its figures are that sample's.
  const LegendFigures b = legend_figures(rows[1], 3000, 120, 1000);
  EXPECT_EQ(b.min, 9.0);
  EXPECT_EQ(b.avg, 9.0);
  EXPECT_EQ(b.max, 9.0);
  EXPECT_EQ(figure_text(std::nullopt, 1), "\xE2\x80\x94");
  const std::size_t both[] = {0, 1};
  rows[1].decimals = 3;
  EXPECT_EQ(chart_decimals(rows, both), 3);
}

// The axis's decimals follow the data's range when the items' own are too few to tell its ticks
// apart; a figure finer than them keeps to two significant digits.
TEST(LiveChart, AxisDecimalsAndFineFigures) {
  struct Case {
    std::vector<float> values;
    std::uint8_t decimals;
    std::uint8_t axis;
  };
  const Case cases[] = {
      {{-0.004f, 0.004f}, 2, 3},      // step 0.005
      {{0.0f, 0.0072f}, 2, 4},        // step 0.0025
      {{0.0f, 2000.0f}, 2, 2},        // step 1000: the items' decimals stand
      {{10.0f, 11.0f}, 0, 1},         // step 0.5
      {{1.0f, 1.0f}, 2, 2},           // flat: a step of 1
  };
  for (const Case& c : cases) {
    const vantry::ChartSeries series{std::nullopt, "s", c.values, "", {}};
    EXPECT_EQ(axis_decimals(c.decimals, std::span(&series, 1)), c.axis) << c.values.front() << " " << c.values.back();
  }
  EXPECT_EQ(figure_text(-0.0031234567891234, 3), "-0.003");
  EXPECT_EQ(figure_text(0.000012345678, 3), "0.000012");
  EXPECT_EQ(figure_text(-0.00009876, 3), "-0.000099");
  EXPECT_EQ(figure_text(9.87654321e-6, 3), "9.9e-6");
  EXPECT_EQ(figure_text(0.0, 3), "0.000");
  EXPECT_EQ(figure_text(0.0042, 2), "0.0042");
}

}  // namespace
}  // namespace opc::ui::views
