#pragma once
// The frame the rich grid and the styled grid share: widths, the header rectangle, the body's
// scroll area and the rows in view.
#include <optional>
#include <span>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/rich_grid.hpp"

namespace vantry::detail {

struct GridFrame {
  ImGuiID id = 0;
  ImRect area, header;
  std::vector<float> widths;
  float table_width = 0;
  bool body_open = false;
  ImVec2 origin{0, 0};        // the body content's top-left on screen
  float visible_left = 0;     // the body's visible left edge on screen
  float visible_width = 0;
  float row_width = 0;        // max(table width, visible width)
  float scroll_x = 0;
  GridRowRange rows;
  std::uint64_t row_count = 0;

  float row_top(std::uint64_t row) const {
    return static_cast<float>(static_cast<double>(origin.y) + static_cast<double>(row) * kGridRowHeight);
  }
};

// Allocates the grid in the available rectangle and opens the body's scroll area. Always
// call grid_frame_end.
GridFrame grid_frame_begin(ImGuiID id, std::span<const GridColumn> columns, std::uint64_t row_count,
                           std::optional<std::uint64_t> scroll_to_row);
// A row with keyboard focus is activated by Space as by its click (Enter is, as for every
// focused item); the key is consumed. The body takes no navigation input of ImGui's own, so
// the rows read Space themselves.
bool grid_row_keyed(const Response& row);

// The whole text of a cut cell under the pointer in the kit's tooltip once the pointer rests
// on it; none lets the grid's tooltip go.
void grid_cut_cell_tooltip(ImGuiID grid, const std::optional<GridCutCell>& cell);
// The sections' texts of a laid-out cell, uncut.
std::string galley_whole_text(const Galley& galley);

// Closes the body and paints the header with the body's horizontal offset.
void grid_frame_end(GridFrame& frame, std::span<const GridColumn> columns, Palette theme, bool pin_first_column);

// A styled cell's text room, its one-line layout in that room, and the cell painted with the
// laid-out text (none: a glyph alone).
float styled_cell_room(const ImRect& rect, const CellStyle& style);
Galley styled_cell_layout(const CellStyle& style, float room);
void paint_styled_cell(const Painter& painter, const ImRect& rect, const CellStyle& style, bool right_align,
                       const Galley* text);

}  // namespace vantry::detail
