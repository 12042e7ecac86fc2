#pragma once
// A grid's columns fitted to the width the grid has beside an inspector.
#include <cstdint>
#include <span>
#include <vector>

#include "vantry/rich_grid.hpp"

namespace mqtt::ui {

// The columns as given where their widths fit `width`; otherwise the growing columns give up
// the difference in equal shares, none below `least` (one already below keeps its width), so
// every column stays in view while they can, and the grid scrolls sideways only for what they
// cannot give.
std::vector<vantry::GridColumn> fitted_columns(std::span<const vantry::GridColumn> columns, float width, float least);

// The width of the grid that would fill the current area: the area's width less the body's
// vertical scrollbar when `rows` rows are more than it shows.
float grid_visible_width(std::uint64_t rows);

}  // namespace mqtt::ui
