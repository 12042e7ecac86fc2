#pragma once
// The live line chart: series of samples at a fixed interval, newest at the right, on a
// value axis of round steps and a time axis in seconds or minutes ago, with a legend,
// thresholds, a fill under the first series and a hover tip.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry {

struct ChartSeries {
  std::optional<float> threshold;
  std::string_view name;
  std::span<const float> values;  // oldest first
  std::string_view unit;
  Color colour;
};

struct ChartSpec {
  std::optional<unsigned> decimals;
  ImGuiID id = 0;
  std::span<const ChartSeries> series;
  float seconds_per_sample = 1;
  float height = 160;
  bool fill = false;
  bool legend = false;
};

// Appends the value with the given decimals and thousands separators; "—" when not finite.
void chart_value_text(std::string& out, double value, unsigned decimals);
std::string chart_value_string(double value, unsigned decimals);

struct ChartScale {
  double min = 0, max = 1;  // of the finite values (widened when flat)
  double step = 1;
  double axis_min = 0, axis_max = 1, span = 1;
  std::uint32_t ticks = 0;  // k: the labels are i = 0 .. k
  unsigned decimals = 0;
};
ChartScale chart_scale(std::span<const ChartSeries> series, std::optional<unsigned> decimals);

// Age labels of the time axis ("now", "-45s", "-3m") and the tip header ("now", "12s ago").
std::string chart_age_text(double seconds);
std::string chart_tip_header(double seconds);

// The sample stride for a plot width, and the sampled indices (always ending at the newest).
std::size_t chart_stride(std::size_t n, float plot_width);
std::vector<std::size_t> chart_sample_indices(std::size_t n, std::size_t stride);
// The hover index for a pointer x in the plot.
std::size_t chart_hover_index(float pointer_x, float plot_left, float plot_width, std::size_t n);

// How many legend items fit before the "+N" overflow, for the items' (name width, value
// width) from x = left to right.
std::size_t chart_legend_fit(float left, float right, std::span<const std::pair<float, float>> items);

Response chart_show(const ChartSpec& spec);

}  // namespace vantry
