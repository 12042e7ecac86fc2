/*
 * Measures, lays out and draws a small table anew on each call, keeping nothing between frames.
 * The widest text of each column is turned into column widths first; the header and the row strips
 * are then painted from the same widths and the same left inset, which is what keeps titles and
 * cells in line. Cells are copied before they are cut to their column, so the caller's texts stay
 * as they were. The width arithmetic stands apart from the drawing and needs no window.
 */
#include "views/common/compact_table.hpp"

#include <algorithm>
#include <cmath>

#include "imgui.h"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

std::vector<float> compact_column_widths(float available, const std::vector<TableColumn>& columns,
                                         const std::vector<float>& measured) {
  std::vector<float> widths(columns.size(), 0);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // A column without a measurement counts as empty and gets the bare 12. A text of 50 gives 62,
    // which a declared width of 40 then cuts to 40.
    widths[c] = c < measured.size() ? measured[c] + 12 : 12;
    if (columns[c].width > 0) widths[c] = std::min(widths[c], columns[c].width);
  }
  // This needs a pass of its own, since the flexible column depends on the final widths of all the
  // others. With 400 available and others of 62 and 90 it gets 400 - 24 - 152 = 224. The break
  // leaves a second flexible column at its measured width; the floor of 40 can push the table past
  // `available`.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].width != 0) continue;
    float others = 0;
    for (std::size_t o = 0; o < columns.size(); ++o)
      if (o != c) others += widths[o];
    widths[c] = std::max(available - 24 - others, 40.0f);
    break;
  }
  return widths;
}

std::optional<std::size_t> compact_table(const std::vector<TableColumn>& columns,
                                         const std::vector<std::vector<vantry::TextJob>>& rows,
                                         const std::function<bool(std::size_t)>& tinted, bool clickable) {
  const vantry::Palette pal = vantry::kit_theme();
  const float available = ImGui::GetContentRegionAvail().x;
  std::vector<float> measured(columns.size(), 0);
  for (std::size_t c = 0; c < columns.size(); ++c)
    measured[c] = vantry::kit_layout_plain(columns[c].title, vantry::proportional(11), pal[vantry::Role::text_faint]).size.x;
  // Rows may be shorter than the header, and cells beyond the last column are ignored, here and
  // when drawing.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) measured[c] = std::max(measured[c], vantry::kit_layout(row[c]).size.x);
  const auto widths = compact_column_widths(available, columns, measured);
  const vantry::Painter p = vantry::Painter::window();
  auto place = [&](const vantry::Galley& g, const ImRect& strip, std::size_t c, float left) {
    // Right-aligned text ends 6 short of the column's edge: with left 12, width 80 and a text of
    // 30 it starts at 56.
    const float x = columns[c].right ? left + widths[c] - 6 - g.size.x : left;
    vantry::paint_galley(p, {x, strip.GetCenter().y - g.size.y / 2}, g);
  };

  const auto header = vantry::kit_allocate({available, 22}, vantry::kit_id("compact-header"), vantry::Sense::hover);
  // The inset of 12 is the left half of the 24 that compact_column_widths holds back.
  float left = header.rect.Min.x + 12;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    place(vantry::kit_layout_plain(columns[c].title, vantry::proportional(11), pal[vantry::Role::text_faint]), header.rect, c, left);
    left += widths[c];
  }
  p.hline(header.rect.Min.x, header.rect.Max.x, header.rect.Max.y - 0.5f, pal[vantry::Role::band]);

  std::optional<std::size_t> clicked;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto strip = vantry::kit_allocate({available, 22}, vantry::kit_id("compact-row", static_cast<int>(r)),
                                            clickable ? vantry::Sense::click : vantry::Sense::hover);
    // `tinted` may be an empty function, so it is tested before the call. A tinted row keeps its
    // tint under the pointer.
    if (tinted && tinted(r))
      p.fill_rect(strip.rect.Min, strip.rect.Max, 0, vantry::kit_color_mix(pal[vantry::Role::danger], 0.09f, pal[vantry::Role::window]));
    else if (clickable && strip.hovered)
      p.fill_rect(strip.rect.Min, strip.rect.Max, 0, pal[vantry::Role::row_hover]);
    if (clickable && strip.clicked) clicked = r;
    left = strip.rect.Min.x + 12;
    for (std::size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) {
      vantry::TextJob job = rows[r][c];
      // Cells stop 6 before the next column. A column at its measured width plus 12 still has 6 to
      // spare, so its widest cell is not cut.
      job.wrap_width = std::max(widths[c] - 6, 10.0f);
      job.max_rows = 1;
      job.break_anywhere = true;
      job.overflow = "\xE2\x80\xA6";
      // A section with the default colour means the theme's text colour; it is filled in on the
      // copy.
      for (auto& s : job.sections)
        if (s.color == vantry::Color{}) s.color = pal[vantry::Role::text];
      const vantry::Galley galley = vantry::kit_layout(job);
      place(galley, strip.rect, c, left);
      // A cut cell shows its whole text in a tooltip.
      if (galley.elided) {
        // The tooltip needs a response for the cell alone, so the row's is copied and its id,
        // rectangle and hover narrowed. The id is unique within the table: with 3 columns, row 2,
        // column 1 gives 7.
        vantry::Response cell = strip;
        cell.id = vantry::kit_id("compact-cell", static_cast<int>(r * columns.size() + c));
        cell.rect = ImRect({left, strip.rect.Min.y}, {left + widths[c], strip.rect.Max.y});
        cell.hovered = strip.hovered && cell.rect.Contains(ImGui::GetIO().MousePos);
        std::string whole;
        for (const auto& section : job.sections) whole += section.text;
        vantry::kit_hover_tooltip(cell, whole);
      }
      left += widths[c];
    }
  }
  return clicked;
}

}  // namespace mqtt::ui
