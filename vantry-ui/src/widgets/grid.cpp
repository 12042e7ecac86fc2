/*
 * Draws a grid of styled cells and reports which row or cell the pointer acts on. StyledGrid::show
 * takes widths, origin and the range of rows in view from grid_frame_begin, handles each row as
 * one click target, lets the cell_style callback adjust a default style per cell, and closes with
 * grid_frame_end. A pinned first column is painted last in its row, over the cells that scrolled
 * beneath it, and styled_grid_column_at applies the same rule to the pointer.
 */
#include <algorithm>

#include "vantry/record.hpp"
#include "vantry/response.hpp"
#include "vantry/styled_grid.hpp"
#include "widgets/grid_frame.hpp"

namespace vantry {

// With widths 50 and 80, visible_left 0 and content_left -30, x = 40 is column 0 when pinned,
// since 40 < 50; unpinned, the right edges are 20 and 100, so it is column 1. Positions past the
// last edge count as the last column. No columns also gives 0, so the result is no index then.
std::uint64_t styled_grid_column_at(float x, float content_left, float visible_left, std::span<const float> widths,
                                    bool pin) {
  if (widths.empty()) return 0;
  if (pin && x < visible_left + widths[0]) return 0;
  float right = content_left;
  for (std::size_t j = 0; j < widths.size(); ++j) {
    right += widths[j];
    if (right > x) return j;
  }
  return widths.size() - 1;
}

CellStyle styled_grid_default_style(std::uint64_t row, std::uint64_t column, Palette theme) {
  CellStyle s;
  s.row = row;
  s.column = column;
  s.text_colour = theme[Role::text];
  s.suffix_colour = theme[Role::text_faint];
  return s;
}

RichGridResponse StyledGrid::show() const {
  RichGridResponse out;
  std::optional<GridCutCell> cut;
  // Pairs with grid_frame_end below, which runs even when the body is closed or has no rows.
  detail::GridFrame f = detail::grid_frame_begin(id, columns, row_count, scroll_to_row);
  bool pin = pin_first_column && !columns.empty();
  if (f.body_open && f.rows.count() > 0) {
    Painter p = Painter::window();
    Color band = theme[Role::band];
    ImVec2 clip_min = p.list()->GetClipRectMin(), clip_max = p.list()->GetClipRectMax();
    // The column under the pointer, where a cut text shows whole in the tooltip.
    const float pointer_x = ImGui::GetIO().MousePos.x;
    const std::uint64_t pointed = styled_grid_column_at(pointer_x, f.origin.x, f.visible_left, f.widths, pin);
    // Paints a cell; true when its text was cut.
    const auto paint = [&](const ImRect& cell, const CellStyle& s, bool right_align) {
      // An empty cell skips layout; GridLayouts counts on getting only cells with a text or a
      // suffix.
      if (s.text.empty() && s.suffix.empty()) {
        detail::paint_styled_cell(p, cell, s, right_align, nullptr);
        return false;
      }
      const float room = detail::styled_cell_room(cell, s);
      if (layouts) {
        const Galley& g = layouts->layout(s, room);
        detail::paint_styled_cell(p, cell, s, right_align, &g);
        return g.elided;
      }
      const Galley g = detail::styled_cell_layout(s, room);
      detail::paint_styled_cell(p, cell, s, right_align, &g);
      return g.elided;
    };
    const auto note = [&](const Response& row, const ImRect& cell, const CellStyle& s, bool was_cut, std::uint64_t j) {
      // A cell hidden behind the pinned column cannot claim the tooltip, as the pointed column is
      // 0 there.
      if (!was_cut || !row.hovered || j != pointed) return;
      cut = GridCutCell{ImRect(ImMax(cell.Min, clip_min), ImMin(cell.Max, clip_max)), s.text + s.suffix};
    };
    for (std::uint64_t i = f.rows.first; i < f.rows.last; ++i) {
      float top = f.row_top(i), bottom = top + kGridRowHeight;
      ImRect row({f.origin.x, top}, {f.origin.x + f.row_width, bottom});
      ImGuiID rid = grid_row_id(id, i);
      Response r = kit_interact(rid, row, Sense::click);
      kit_record_role("cell");
      if (r.hovered) out.hovered = i;
      if (r.clicked || detail::grid_row_keyed(r)) out.clicked = i;
      if (r.secondary_clicked) out.context_clicked = i;
      if (r.double_clicked) {
        float px = ImGui::GetIO().MousePos.x;
        out.double_clicked = std::pair<std::uint64_t, std::uint64_t>{
            i, styled_grid_column_at(px, f.origin.x, f.visible_left, f.widths, pin)};
      }
      if (row_menu) {
        // Gives each row a menu popup of its own under the shared name.
        ImGui::PushID(static_cast<int>(rid));
        if (ImGui::BeginPopupContextItem("##row-menu")) {
          row_menu(i);
          ImGui::EndPopup();
        }
        ImGui::PopID();
      }
      bool selected = selected_row && *selected_row == i;
      // Kept for the whole row because the pinned cell paints the same fill again; selection wins
      // over hover.
      std::optional<Color> fill;
      if (selected) fill = theme[Role::selection_faint];
      else if (r.hovered) fill = theme[Role::row_hover];
      if (fill) p.fill_rect(row.Min, row.Max, 0, *fill);
      bool in_clip = bottom > clip_min.y && top < clip_max.y;
      if (in_clip) {
        float x = f.origin.x;
        for (std::size_t j = 0; j < columns.size(); ++j) {
          ImRect cell({x, top}, {x + f.widths[j], bottom});
          // Advances before the skips below, so a cell left out still shifts the ones after it.
          x += f.widths[j];
          if (pin && j == 0) continue;
          if (!ImGui::IsRectVisible(cell.Min, cell.Max)) continue;
          CellStyle s = styled_grid_default_style(i, j, theme);
          if (cell_style) cell_style(s);
          note(r, cell, s, paint(cell, s, columns[j].right_align), j);
        }
      }
      p.hline(row.Min.x, row.Max.x, bottom - 0.5f, band);
      if (pin) {
        ImRect cell({f.visible_left, top}, {f.visible_left + f.widths[0], bottom});
        // The scrolling cells are already painted here, so the pinned cell needs a background of
        // its own even in a row without a fill.
        p.fill_rect(cell.Min, cell.Max, 0, fill.value_or(theme[Role::window]));
        CellStyle s = styled_grid_default_style(i, 0, theme);
        // Set before the callback, which therefore has the last word on the colour.
        if (!selected) s.text_colour = theme[Role::text_faint];
        if (cell_style) cell_style(s);
        note(r, cell, s, paint(cell, s, columns[0].right_align), 0);
        p.hline(cell.Min.x, cell.Max.x, bottom - 0.5f, band);
      }
    }
    float y0 = f.row_top(f.rows.first), y1 = f.row_top(f.rows.last);
    float x = f.origin.x;
    for (std::size_t j = 0; j < f.widths.size(); ++j) {
      x += f.widths[j];
      // The pinned column's edge stays with the visible left side, while the other edges move with
      // the content.
      float edge = (j == 0 && pin) ? f.visible_left + f.widths[0] : x;
      p.vline(edge, y0, y1, band);
    }
  }
  detail::grid_cut_cell_tooltip(id, cut);
  detail::grid_frame_end(f, columns, theme, pin);
  return out;
}

}  // namespace vantry
