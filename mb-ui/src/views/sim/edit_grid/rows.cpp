// The rows of the simulator's register grid in view, drawn with the shared grid cells.
#include <vector>

#include "views/map/grid_cells.hpp"
#include "views/sim/edit_grid/edit_grid.hpp"

namespace mb::ui {

void sim_grid_rows(std::string_view grid_id, std::span<const SimGridColumn> columns, const SimGridData& data,
                   std::optional<std::size_t> selected, CellEdit& edit, const vantry::Palette& palette,
                   SimGridOutput& out) {
  std::vector<GridColumnView> views;
  views.reserve(columns.size());
  for (const auto& c : columns) views.push_back(GridColumnView{c.width, c.right_aligned});
  GridRowsInput in;
  in.id = grid_id;
  in.columns = views;
  in.row_count = data.registers.size();
  in.selected = selected;
  // Called back with a cell's row and column index. The column index is taken as a SimColumn, so
  // `columns` must come in the order sim_grid_columns gives.
  in.fill = [&data](GridCell& cell, std::size_t row, std::size_t column) {
    if (row >= data.registers.size()) return;
    // Values and generators may be shorter than the register list; the missing entries get
    // defaults instead of a read past the end.
    const double v = row < data.values.size() ? data.values[row] : 0.0;
    const engine::ValueGenerator g = row < data.generators.size() ? data.generators[row] : engine::ValueGenerator{};
    sim_grid_cell(cell, data.registers[row], v, g, static_cast<SimColumn>(column), data.notation);
  };
  GridRowsOut rows;
  grid_rows(in, edit, palette, rows);
  // `out` is written only when something happened, so the caller should pass a fresh one each
  // frame or old results remain. If a frame brings both a typed text and a pick, the pick replaces
  // the text.
  if (rows.clicked) out.selected = rows.clicked;
  if (rows.typed) out.edit = SimTyped{rows.typed->row, static_cast<SimColumn>(rows.typed->column), std::move(rows.typed->text)};
  if (rows.picked) out.edit = SimPicked{rows.picked->row, rows.picked->option};
}

}  // namespace mb::ui
