#pragma once
// The cell operations the Modbus register grids share: painting a cell's text, suffix and
// icon, the inline editor of the cell being edited, and a row's context menu.
#include <functional>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "mb/ui/map/editor_state.hpp"
#include "mb/ui/map/table_cells.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// A committed inline edit: the text and the cell it was typed into.
struct CommittedCell {
  std::size_t row = 0;
  std::uint8_t column = 0;
  std::string text;
};

// Paints the cell's icon, text and suffix on one line, cut with "…" to the cell less 20 pt,
// the icon room and `right_reserve`; nothing when the text and suffix are both empty.
void paint_cell_text(const vantry::Painter& painter, const ImRect& rect, const GridCell& cell, bool right_aligned,
                     float right_reserve, const vantry::Palette& palette);

// The editor over the cell being edited: focus on its first frame, then Enter, Tab or a click
// elsewhere commits what was typed and Escape drops it.
std::optional<CommittedCell> grid_cell_editor(const vantry::Painter& painter, const ImRect& rect, CellEdit& edit,
                                              bool right_aligned, const vantry::Palette& palette);

// The context menu of a row: a secondary click selects the row first, then `menu` fills the
// open menu for that row. Without a menu, nothing.
using RowMenu = std::function<void(std::size_t row)>;
void row_context_menu(const RowMenu& menu, const vantry::Palette& palette, const vantry::Response& row_response,
                      std::size_t row, std::optional<std::size_t>& selected);

}  // namespace mb::ui
