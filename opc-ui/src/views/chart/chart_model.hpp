#pragma once
// What the live chart computes before it draws: the numeric items, the series chosen (at
// most four), the points of each series over the window, the legend's figures, the mixed-units
// notice and the series picker's rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "views/chart/chart_selection.hpp"
#include "vantry/chart.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// An item with a sample, or whose value is a numeric scalar.
bool is_numeric_item(const SubscriptionRow& row);
std::vector<std::size_t> numeric_items(std::span<const SubscriptionRow> rows);

// Fills `chosen` once: the first numeric item named by each series key (at most four), else
// the first numeric item and the first later one with its unit.
void seed_chosen(std::span<const SubscriptionRow> rows, ChartSelection& selection);
// The chosen rows in the order chosen; gone or no longer numeric handles skipped.
std::vector<std::size_t> chosen_rows(std::span<const SubscriptionRow> rows, const ChartSelection& selection);
// A click in the series list: removes a chosen handle, appends one while fewer than four are.
void apply_series_click(ChartSelection& selection, std::uint32_t handle);

vantry::Role series_colour(std::size_t position);

// The largest time of the last sample over the series; none without samples.
std::optional<std::int64_t> window_end(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen);
// The held value at each point time end - (points - 1 - k) * step; points before the first
// sample are left out, so a late series is right-aligned.
std::vector<float> series_points(const SubscriptionRow& row, std::int64_t end, std::uint64_t points,
                                 std::uint64_t step_ms);

struct LegendFigures {
  std::optional<double> now;
  std::optional<double> min, avg, max;  // avg NaN when a sample in the window is NaN
};
LegendFigures legend_figures(const SubscriptionRow& row, std::int64_t end, std::uint64_t points, std::uint64_t step_ms);
// chart_value_text of a figure, "—" when missing; a nonzero figure that the decimals would
// show as zero reads as its shortest digits ("0.0042"), or rounded to two significant ones
// ("0.000012", "9.9e-6") where those take more than eight characters.
std::string figure_text(const std::optional<double>& value, std::uint8_t decimals);
// The decimals of the plot's axis and the legend's figures: the items' `decimals`, or more when
// the axis's ticks, which follow the data's range, need more to read apart (±0.004: 3).
std::uint8_t axis_decimals(std::uint8_t decimals, std::span<const vantry::ChartSeries> series);

// "(°C, bar) share one axis. …" when the chosen series have more than one unit (an item
// without a unit gives its value's type name); none otherwise.
std::optional<std::string> mixed_units_text(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen);
// The section bar's title: the chosen labels joined by ", ", or "No series".
std::string chart_title(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen);
std::uint8_t chart_decimals(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen);

// An item as the picker names it: the object above it, a blank and its display name, or the
// display name alone.
std::string picker_label(const SubscriptionRow& row);

// One row of the series picker.
struct PickerRow {
  std::size_t row = 0;
  std::string label;
  bool ticked = false;
  bool enabled = true;
  std::optional<std::string> tooltip;      // on a disabled row
  std::optional<vantry::Role> dot;         // a charted item's series colour
  std::optional<std::string> unit;         // an item not charted, with a unit
};
inline constexpr std::string_view series_limit_tooltip = "Four series at most: clear one first";
std::vector<PickerRow> picker_rows(std::span<const SubscriptionRow> rows, const ChartSelection& selection);
// "1 of 3".
std::string picker_note(std::span<const SubscriptionRow> rows, const ChartSelection& selection);
// "2 items are Boolean, enumerations, text or arrays and are not charted."
std::string not_charted_text(std::size_t count);

}  // namespace opc::ui::views
