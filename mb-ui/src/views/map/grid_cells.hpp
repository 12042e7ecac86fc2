#pragma once
// The cell operations the Modbus register grids share: painting a cell's text, suffix and
// icon, the inline editor of the cell being edited, and a row's context menu.
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "views/map/editor_state.hpp"
#include "views/map/table_cells.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/row_layer.hpp"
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

// The rows of a register grid of 24-point rows, drawn in the current scroll area: only the rows
// in view, each cell filled by `fill` and shown by its kind, the cell being edited as the
// editor. What the user did comes back in `GridRowsOut`; nothing else is changed.
struct GridColumnView {
  float width = 0;
  bool right_aligned = false;
};
struct GridPick {
  std::size_t row = 0;
  std::uint8_t column = 0;
  std::size_t option = 0;
};
struct GridRowsOut {
  std::optional<std::size_t> clicked;   // the row last clicked (a later click wins)
  std::optional<GridPick> picked;       // an entry chosen from a choice cell's list
  std::optional<CommittedCell> typed;   // a committed inline edit
};
struct GridRowsInput {
  std::string_view id;                       // the grid's identity
  std::span<const GridColumnView> columns;
  std::size_t row_count = 0;
  std::optional<std::size_t> scroll_to;      // a row to bring into view
  std::optional<std::size_t> selected;       // highlighted; a secondary click moves it
  RowMenu menu;                              // none: rows have no menu
  // Fills a reset cell of a row and column.
  std::function<void(GridCell& cell, std::size_t row, std::size_t column)> fill;
  // The rows drawn through a layer, on the opaque `ground` the grid's window shows; none: into
  // the window every frame.
  vantry::RowLayer* layer = nullptr;
  vantry::Color ground{};
};
void grid_rows(GridRowsInput& in, CellEdit& edit, const vantry::Palette& palette, GridRowsOut& out);

// A grid's header band, painted after its rows: the panel fill, each column's title (and its
// faint tag, such as "hex") shifted by the sideways scroll, and a 1-point rule at the bottom.
struct GridHeaderColumn {
  std::string_view title;
  float width = 0;
  bool right_aligned = false;
  std::string_view suffix;
};
void paint_grid_header(const vantry::Painter& painter, const ImRect& band, float scroll_x,
                       std::span<const GridHeaderColumn> columns, const vantry::Palette& palette);

}  // namespace mb::ui
