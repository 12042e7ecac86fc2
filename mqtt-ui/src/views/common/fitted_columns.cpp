// A grid's columns fitted to the width the grid has beside an inspector.
#include "views/common/fitted_columns.hpp"

#include <algorithm>

#include <imgui.h>

namespace mqtt::ui {

std::vector<vantry::GridColumn> fitted_columns(std::span<const vantry::GridColumn> columns, float width, float least) {
  std::vector<vantry::GridColumn> out(columns.begin(), columns.end());
  float short_by = -width;
  for (const auto& c : out) short_by += c.width;
  // Equal shares of what is lacking; what a column at its least cannot give is shared again
  // among the others.
  while (short_by > 0.01f) {
    int giving = 0;
    for (const auto& c : out)
      if (c.grow && c.width > least) ++giving;
    if (giving == 0) break;
    const float share = short_by / static_cast<float>(giving);
    for (auto& c : out) {
      if (!c.grow || c.width <= least) continue;
      const float given = std::min(share, c.width - least);
      c.width -= given;
      short_by -= given;
    }
  }
  return out;
}

float grid_visible_width(std::uint64_t rows) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float body = avail.y - std::min(vantry::kGridHeaderHeight, std::max(avail.y, 0.0f));
  const bool scrolls = static_cast<double>(rows) * vantry::kGridRowHeight > body;
  return std::max(avail.x - (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f), 0.0f);
}

}  // namespace mqtt::ui
