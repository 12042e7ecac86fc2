#pragma once
// The History page's chart: the value axis with rounded steps, the time mapping, the thinned
// polyline of each run, the sample or gap under the pointer, and the chart drawn from the read.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "views/history/history_state.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

struct ValueAxis {
  double bottom = 0, top = 1, step = 1;
  int decimals = 0;
  friend bool operator==(const ValueAxis&, const ValueAxis&) = default;
};
// The axis of the least and greatest drawable value (0 to 1 without one).
ValueAxis value_axis(std::optional<std::pair<double, double>> range);

// The time axis: from the first sample, at least one millisecond, a processed read one
// interval past the last sample.
struct TimeAxis {
  std::int64_t first = 0, span = 1;
};
TimeAxis time_axis(const HistoryResult& result);

struct PlotBox {
  float left = 0, top = 0, right = 1, bottom = 1;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};
float time_x(const PlotBox& plot, const TimeAxis& axis, std::int64_t time);
float value_y(const PlotBox& plot, const ValueAxis& axis, double value);

// The index of the greatest point by `less`, the earlier one on ties.
std::size_t index_of_extreme(std::span<const ImVec2> points, const std::function<bool(const ImVec2&, const ImVec2&)>& less);
// The polyline of a run's points: per pixel column a group of more than four keeps its first,
// lowest, highest and last point, when the run has more than twice `plot_width` points.
void thin_points(std::span<const ImVec2> points, float plot_width, std::vector<ImVec2>& out);
// The drawable points of each run, thinned; the buffer is capped at 4,096 points up front.
std::vector<std::vector<ImVec2>> run_polylines(const HistoryResult& result, const PlotBox& plot);

// What the pointer is over at `time`: the first gap holding it, else the nearest sample (the
// earlier on a tie).
struct ChartPick {
  // What `value` holds: a sample's index, a gap's start time, or nothing.
  enum class Kind : std::uint8_t { Sample, Gap, Nothing };
  Kind kind = Kind::Nothing;
  std::int64_t value = 0;
  friend bool operator==(const ChartPick&, const ChartPick&) = default;
};
ChartPick pick_at(const HistoryResult& result, std::int64_t time);

struct HistoryChartInput {
  const HistoryResult& result;
  std::string_view label;
  std::string_view unit;
  std::optional<ChartPick> selection;  // a sample by index or a gap by start
  std::string_view salt;
  vantry::Palette theme;
};
// Draws the 230-pt chart and returns what a primary click picked.
ChartPick history_chart(const HistoryChartInput& input);

// The hover card on the tooltip layer, beside `anchor_x`.
void chart_hover_card(ImDrawList* list, float chart_right, float anchor_x, float plot_top, std::string_view row1_left,
                      std::string_view row1_right, std::string_view row2_left, std::string_view row2_right,
                      vantry::Palette theme);

}  // namespace opc::ui::views
