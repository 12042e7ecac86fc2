#pragma once
// The second table: the rich grid's frame with a caller-filled style per cell, an optional
// pinned first column, a double click that reports the column under the pointer and a row
// context menu.
#include <functional>

#include "vantry/grid_layouts.hpp"
#include "vantry/rich_grid.hpp"

namespace vantry {

// The column under pointer x for a double click: with the first column pinned, left of
// (visible left + width 0) is column 0; otherwise the first column whose right edge
// (content left + running width) lies beyond x, or the last one past all of them.
std::uint64_t styled_grid_column_at(float x, float content_left, float visible_left, std::span<const float> widths,
                                    bool pin_first_column);

// The style prepared for a cell before the caller fills it.
CellStyle styled_grid_default_style(std::uint64_t row, std::uint64_t column, Palette theme);

struct StyledGrid {
  ImGuiID id = 0;
  std::span<const GridColumn> columns;
  std::uint64_t row_count = 0;
  Palette theme = palette_dark();
  std::optional<std::uint64_t> selected_row;
  std::optional<std::uint64_t> scroll_to_row;
  std::function<void(CellStyle&)> cell_style;
  bool pin_first_column = false;
  std::function<void(std::uint64_t row)> row_menu;  // draws the open context menu's content
  // The owner's kept cell layouts (none: every cell is laid out in every frame).
  GridLayouts* layouts = nullptr;

  RichGridResponse show() const;
};

}  // namespace vantry
