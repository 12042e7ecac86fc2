#pragma once
// The metrics strip: six summary tiles flowed into as many columns of 136 pt as fit.
#include <array>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "vantry/theme.hpp"

namespace vantry {

struct MetricTile {
  std::optional<Color> value_colour;
  std::string_view label;
  std::string_view value;
  std::string_view sub;
  std::optional<std::string_view> icon;
  bool interactive = false;
};

struct MetricsLayout {
  int columns = 1, rows = 6;
  float height = 360, tile_width = 0;
  bool operator==(const MetricsLayout&) const = default;
};
MetricsLayout metrics_layout(float width);

void metrics_strip(ImGuiID id, const std::array<MetricTile, 6>& tiles);

}  // namespace vantry
