/*
 * Lays out and paints a table with a fixed header and a scrolling body, doing work only for the
 * rows and cells in view. grid_frame_begin works out the column widths, opens the body as a child
 * window and fills a GridFrame with the visible rows; the caller paints those rows, then
 * grid_frame_end closes the body and paints the header shifted by the body's scroll. The text
 * painters cut a cell's text to one line and note a cut under the pointer through GridCellCtx,
 * which RichGrid::show turns into a tooltip. Ids of rows, cells and the body are hashes of the
 * grid's id, so other code can work them out too.
 */
#include "vantry/rich_grid.hpp"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>

#include "backend/kit_context.hpp"
#include "backend/pixel_grid.hpp"
#include "vantry/events.hpp"
#include "vantry/popups.hpp"
#include "vantry/record.hpp"
#include "vantry/response.hpp"
#include "widgets/grid_frame.hpp"

namespace vantry {

// ---- arithmetic ----

std::vector<float> grid_column_widths(std::span<const GridColumn> columns, float available) {
  // Each growing column gets its own width plus an equal share of the room left over. Widths 100,
  // 50 (grow) and 50 (grow) in 300 leave 100 spare, so the result is 100, 100, 100.
  float base = 0;
  int growers = 0;
  for (const auto& c : columns) {
    base += c.width;
    growers += c.grow ? 1 : 0;
  }
  std::vector<float> out;
  out.reserve(columns.size());
  float spare = 0;
  // Never below zero, so columns that need more than is available keep their own widths and the
  // body scrolls sideways. An infinite or NaN width gives no spare at all.
  if (growers > 0 && std::isfinite(available)) spare = std::max(available - base, 0.0f) / static_cast<float>(growers);
  for (const auto& c : columns) out.push_back(c.grow ? c.width + spare : c.width);
  return out;
}

float grid_table_width(std::span<const float> widths) {
  float w = 0;
  for (float x : widths) w += x;
  return w;
}

// Gives the half-open range of rows that touch the view, rounding outwards so that partly shown
// rows count. With rows 20 high, a view from 30 to 95 gives {1, 5}, that is rows 1 to 4.
GridRowRange grid_visible_rows(double view_min_y, double view_max_y, std::uint64_t row_count, float row_height) {
  // Written as a negation so that a NaN height is refused together with zero and negative ones.
  if (row_count == 0 || !(row_height > 0)) return {};
  // Clamped in floating point first, so no out-of-range value is turned into an integer.
  auto to_row = [&](double v) -> std::uint64_t {
    // Takes in NaN as well as a view that begins above the first row.
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(row_count)) return row_count;
    return static_cast<std::uint64_t>(v);
  };
  std::uint64_t first = to_row(std::floor(view_min_y / row_height));
  std::uint64_t last = to_row(std::ceil(view_max_y / row_height));
  // A reversed view becomes an empty range at first, so first <= last holds for the callers.
  if (last < first) last = first;
  return {first, last};
}

float grid_pixel_centre(float v, float ppp) { return detail::pixel_centre(v, ppp); }

namespace {
// The seed is the grid's "cell" id. RichGrid::show hashes that string once per frame and passes it
// in, and must get the same ids as grid_cell_id does. The two 64-bit values leave no padding, so
// the hash depends on the indices and the seed alone.
ImGuiID cell_id_in(ImGuiID cells, std::uint64_t row, std::uint64_t column) {
  std::uint64_t rc[2] = {row, column};
  return ImHashData(rc, sizeof rc, cells);
}
}  // namespace

ImGuiID grid_cell_id(ImGuiID grid, std::uint64_t row, std::uint64_t column) {
  return cell_id_in(ImHashStr("cell", 0, grid), row, column);
}
// Hashes the whole 64-bit index under a seed of its own, "row", apart from the cells' seed.
ImGuiID grid_row_id(ImGuiID grid, std::uint64_t row) { return ImHashData(&row, sizeof row, ImHashStr("row", 0, grid)); }
ImGuiID grid_scroll_id(ImGuiID grid) { return ImHashStr("scroll", 0, grid); }

// Finds the body by the child id that grid_frame_begin gave it; null until the grid has been shown
// once. ImGui keeps windows in its list after they stop being submitted, so a result doesn't prove
// that the grid is on screen in this frame.
ImGuiWindow* grid_body_window(ImGuiID grid) {
  ImGuiID sid = grid_scroll_id(grid);
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->ChildId == sid) return w;
  return nullptr;
}

// ---- cell painters ----

namespace {
ImVec2 centred_left(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }

// A text the painter cut, in a cell under the pointer, is noted for the grid's tooltip.
void note_cut(const GridCellCtx& cell, const Galley& g) {
  // A null pointer means that the caller wants no note of cut texts.
  if (!g.elided || cell.cut_under_pointer == nullptr) return;
  // The window test keeps a cell covered by another window from answering. The rect test also
  // clips to the current window, so a part of the cell scrolled out of view doesn't count.
  if (!ImGui::IsWindowHovered() || !ImGui::IsMouseHoveringRect(cell.rect.Min, cell.rect.Max)) return;
  *cell.cut_under_pointer = GridCutCell{cell.rect, detail::galley_whole_text(g)};
}
}  // namespace

// Paints a column's title. A title without a suffix that fits takes the short path through
// kit_plain_line; one with a suffix, or one that gets no plain line, goes through a full layout.
// Both paths must keep the same insets and the same line at the right edge.
void grid_paint_cell(const Painter& p, const ImRect& rect, const GridColumn& column, Palette theme) {
  const float cy = (rect.Min.y + rect.Max.y) / 2;
  const FontId title_font = kit_font_medium(12);
  if (!column.suffix)
    if (auto line = kit_plain_line(column.title, title_font, rect.GetWidth() - 20)) {
      const float x = column.right_align ? rect.Max.x - 10 - line->width : rect.Min.x + 10;
      paint_plain_line(p, {x, cy - line->height / 2}, *line, column.title, title_font, theme[Role::text]);
      p.vline(rect.Max.x - 0.5f, rect.Min.y, rect.Max.y, theme[Role::band]);
      return;
    }
  TextJob job;
  job.add(column.title, title_font, theme[Role::text]);
  if (column.suffix) job.add(*column.suffix, monospace(10.5f), theme[Role::text_faint], 6);
  // The 20 is the 10-point inset on both sides.
  Galley g = kit_layout(kit_one_line(std::move(job), rect.GetWidth() - 20));
  float x = column.right_align ? rect.Max.x - 10 - g.size.x : rect.Min.x + 10;
  paint_galley(p, centred_left(x, cy, g), g);
  p.vline(rect.Max.x - 0.5f, rect.Min.y, rect.Max.y, theme[Role::band]);
}

// Returns the width as painted, after any cut, which grid_cell_text_struck relies on for its line.
// Right alignment uses that width too, so a cut text still keeps to the insets.
float grid_cell_text_job(const GridCellCtx& cell, TextJob job) {
  float left = cell.rect.Min.x + 10, right = cell.rect.Max.x - 10;
  Galley g = kit_layout(kit_one_line(std::move(job), right - left));
  float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  float x = cell.right_align ? right - g.size.x : left;
  paint_galley(cell.painter, centred_left(x, cy, g), g);
  note_cut(cell, g);
  return g.size.x;
}

float grid_cell_text(const GridCellCtx& cell, std::string_view text, FontId font, Color colour) {
  // Most cells hold a short text that fits: painted as the layout below would, without one.
  const float left = cell.rect.Min.x + 10, right = cell.rect.Max.x - 10;
  // No note_cut here: a line that fits has nothing cut. The insets must match those of
  // grid_cell_text_job.
  if (auto line = kit_plain_line(text, font, right - left)) {
    const float x = cell.right_align ? right - line->width : left;
    const float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
    paint_plain_line(cell.painter, {x, cy - line->height / 2}, *line, text, font, colour);
    return line->width;
  }
  TextJob job;
  job.add(text, font, colour);
  return grid_cell_text_job(cell, std::move(job));
}

// Finds the text's left edge again from the returned width, so it depends on the 10-point insets
// of the text painters. In a right-aligned cell from 0 to 100, a text 40 wide is struck from 50 to
// 90.
float grid_cell_text_struck(const GridCellCtx& cell, std::string_view text, FontId font, Color colour) {
  const float width = grid_cell_text(cell, text, font, colour);
  if (width <= 0) return width;
  const float left = cell.right_align ? cell.rect.Max.x - 10 - width : cell.rect.Min.x + 10;
  cell.painter.hline(left, left + width, (cell.rect.Min.y + cell.rect.Max.y) / 2, colour);
  return width;
}

// Both texts go into one job, so they are aligned and cut as a single line.
float grid_cell_text_pair(const GridCellCtx& cell, std::string_view first, Color first_colour, std::string_view second,
                          Color second_colour, FontId font) {
  TextJob job;
  job.add(first, font, first_colour);
  job.add(second, font, second_colour);
  return grid_cell_text_job(cell, std::move(job));
}

void grid_cell_status(const GridCellCtx& cell, std::string_view glyph, Color glyph_colour, std::string_view text,
                      Color text_colour) {
  float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  kit_paint_glyph(cell.painter, {cell.rect.Min.x + 16, cy}, glyph, 12, glyph_colour);
  TextJob job;
  job.add(text, proportional(12), text_colour);
  // The text starts at 27, which is the 10-point inset plus 17 for the glyph, and stops 10 short
  // of the right edge. A cell 100 wide leaves it 63, from 27 to 90.
  Galley g = kit_layout(kit_one_line(std::move(job), cell.rect.GetWidth() - 20 - 17));
  paint_galley(cell.painter, centred_left(cell.rect.Min.x + 27, cy, g), g);
  note_cut(cell, g);
}

namespace {
FontId styled_font(CellFace face) {
  switch (face) {
    case CellFace::monospace: return monospace(12.5f);
    case CellFace::mono_medium: return kit_font_mono_medium(12.5f);
    case CellFace::proportional: break;
  }
  // Reached for the proportional face and for a value outside the enum.
  return proportional(13);
}
}  // namespace

namespace detail {

std::string galley_whole_text(const Galley& galley) {
  std::string whole;
  for (const auto& s : galley.sections) whole += s.text;
  return whole;
}

// The anchor has one id for the whole grid, not one per cell. It is called with no cut cell too;
// the anchor then isn't marked hovered and the text is empty.
void grid_cut_cell_tooltip(ImGuiID grid, const std::optional<GridCutCell>& cell) {
  Response anchor;
  anchor.id = ImHashStr("cut-cell", 0, grid);
  // A cell whose painter showed a tooltip of its own in this frame keeps it alone.
  const auto& k = kit();
  // Two tests are needed: the other tooltip must be from this very frame, and the centre of its
  // anchor must lie inside the cut cell.
  const bool own = k.tooltip_frame == ImGui::GetFrameCount() && cell && cell->rect.Contains(k.tooltip_anchor.GetCenter());
  if (cell && !own) {
    anchor.rect = cell->rect;
    anchor.hovered = true;
    anchor.held = ImGui::IsAnyMouseDown();
  }
  kit_hover_tooltip(anchor, cell ? std::string_view(cell->text) : std::string_view());
}

// Room for text between the insets, less 18 for each glyph present. A cell 120 wide with both
// glyphs leaves 120 - 20 - 36 = 64. paint_styled_cell places things by the same numbers, so change
// them together.
float styled_cell_room(const ImRect& rect, const CellStyle& style) {
  return rect.GetWidth() - 20 - (style.lead_glyph ? 18.0f : 0.0f) - (style.trail_glyph ? 18.0f : 0.0f);
}

Galley styled_cell_layout(const CellStyle& style, float room) {
  FontId font = styled_font(style.face);
  TextJob job;
  if (!style.text.empty()) {
    job.add(style.text, font, style.text_colour);
    // Applies to the section just added, so the suffix isn't underlined.
    job.sections.back().underline = style.underline;
  }
  if (!style.suffix.empty()) job.add(style.suffix, font, style.suffix_colour);
  return kit_layout(kit_one_line(std::move(job), room));
}

// Takes the text already laid out, or null for a cell without text. The fill comes first so that
// glyphs and text lie on top of it.
void paint_styled_cell(const Painter& p, const ImRect& rect, const CellStyle& style, bool right_align, const Galley* text) {
  if (style.fill) p.fill_rect(rect.Min, rect.Max, 0, style.fill->color);
  float lead = style.lead_glyph ? 18.0f : 0.0f;
  float trail = style.trail_glyph ? 18.0f : 0.0f;
  float cy = (rect.Min.y + rect.Max.y) / 2;
  if (text != nullptr) {
    const Galley& g = *text;
    // Right-aligned, the glyphs and text move as one block that ends at the inset. In a cell from
    // 0 to 120 with both glyphs and a text 40 wide, x is 34, the text runs from 52 to 92 and the
    // trailing glyph is centred at 102.
    float x = right_align ? rect.Max.x - 10 - trail - g.size.x - lead : rect.Min.x + 10;
    if (style.lead_glyph)
      kit_paint_glyph(p, {x + 6, cy}, style.lead_glyph->first, 12, style.lead_glyph->second);
    paint_galley(p, centred_left(x + lead, cy, g), g);
    if (style.trail_glyph)
      kit_paint_glyph(p, {x + lead + g.size.x + 10, cy}, style.trail_glyph->first, 12, style.trail_glyph->second);
  } else if (style.lead_glyph) {
    // Alone, the 12-point glyph is centred 16 from the edge, so its side touches the 10-point
    // inset.
    float x = right_align ? rect.Max.x - 16 : rect.Min.x + 16;
    kit_paint_glyph(p, {x, cy}, style.lead_glyph->first, 12, style.lead_glyph->second);
  }
}

}  // namespace detail

void grid_paint_cell_styled(const Painter& p, const ImRect& rect, const CellStyle& style, bool right_align) {
  // With nothing to write, the layout is skipped and null tells the painter so.
  if (style.text.empty() && style.suffix.empty()) {
    detail::paint_styled_cell(p, rect, style, right_align, nullptr);
    return;
  }
  const Galley g = detail::styled_cell_layout(style, detail::styled_cell_room(rect, style));
  detail::paint_styled_cell(p, rect, style, right_align, &g);
}

RunFormat run_format(RunStyle style, Palette theme) {
  switch (style) {
    case RunStyle::plain: return {monospace(12.5f), theme[Role::text]};
    case RunStyle::faint: return {monospace(12.5f), theme[Role::text_faint]};
    case RunStyle::emphasis: return {kit_font_mono_medium(12.5f), theme[Role::warning]};
    case RunStyle::warning: return {monospace(12.5f), theme[Role::warning]};
  }
  // A value outside the enum is shown as plain.
  return {monospace(12.5f), theme[Role::text]};
}

TextRun text_run(std::string_view text, RunStyle style) { return {std::string(text), style}; }

TextJob text_runs_job(std::span<const TextRun> runs, Palette theme) {
  TextJob job;
  for (const auto& r : runs) {
    RunFormat f = run_format(r.style, theme);
    job.add(r.text, f.font, f.colour);
  }
  return job;
}

// ---- the shared frame ----

namespace detail {

// Must be matched by grid_frame_end even when body_open is false, because ImGui wants EndChild
// after every BeginChild. On return the body is the current window, so the caller's items and
// paints go there.
GridFrame grid_frame_begin(ImGuiID id, std::span<const GridColumn> columns, std::uint64_t row_count,
                           std::optional<std::uint64_t> scroll_to_row) {
  GridFrame f;
  f.id = id;
  f.row_count = row_count;
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  ImVec2 min = parent->DC.CursorPos;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // The region left can be negative once the cursor has passed the window's edge; the area then is
  // empty, not inverted.
  ImVec2 max{min.x + std::max(avail.x, 0.0f), min.y + std::max(avail.y, 0.0f)};
  f.area = ImRect(min, max);
  // A panel lower than the header gets a shorter header that stays inside the area.
  f.header = ImRect(min, {max.x, min.y + std::min(kGridHeaderHeight, max.y - min.y)});
  f.widths = grid_column_widths(columns, f.area.GetWidth());
  f.table_width = grid_table_width(f.widths);

  ImGui::SetCursorScreenPos({min.x, f.header.Max.y});
  // At least 1, because BeginChild reads a zero size as "fill what is left" and a negative one as
  // a distance from the far edge.
  ImVec2 body_size{std::max(f.area.GetWidth(), 1.0f), std::max(max.y - f.header.Max.y, 1.0f)};
  double content_h = static_cast<double>(row_count) * kGridRowHeight;
  // Only the rows in view are submitted, so ImGui can't work out the scroll range from the items
  // and must be told the full size.
  ImGui::SetNextWindowContentSize({f.table_width, static_cast<float>(std::min(content_h, 1e30))});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  f.body_open = ImGui::BeginChild(grid_scroll_id(id), body_size, false,
                                  ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs);
  // Popped at once, so windows opened from within a cell get their usual padding.
  ImGui::PopStyleVar();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  f.origin = w->DC.CursorStartPos;
  f.visible_left = w->InnerRect.Min.x;
  f.visible_width = w->InnerRect.GetWidth();
  // A table narrower than the body still has rows across its full width, so fills and pointer hits
  // reach the right edge.
  f.row_width = std::max(f.table_width, f.visible_width);
  f.scroll_x = w->Scroll.x;
  // The origin already moves with the scroll. Scrolled down by 300, it lies 300 above the body's
  // top, which makes view_min 300.
  double view_min = static_cast<double>(w->InnerRect.Min.y) - f.origin.y;
  double view_max = static_cast<double>(w->InnerRect.Max.y) - f.origin.y;
  f.rows = f.body_open ? grid_visible_rows(view_min, view_max, row_count) : GridRowRange{};
  // A row past the end is ignored. The rect is one point wide at the visible left edge, so the
  // sideways scroll stays put. The scroll takes effect from the next frame; f.rows still describes
  // this one.
  if (scroll_to_row && *scroll_to_row < row_count) {
    float top = f.row_top(*scroll_to_row);
    ImGui::ScrollToRect(w, ImRect({f.visible_left, top}, {f.visible_left + 1, top + kGridRowHeight}));
  }
  return f;
}

// The order of the tests matters: Space is consumed only once the row is known to have the focus
// and the focus is shown. Asked first, it would take the key from other widgets.
bool grid_row_keyed(const Response& row) {
  // Enter is every focused item's click already (kit_interact).
  return row.focused && kit_keyboard_focus_shown() && kit_events().consume_key_press(GLFW_KEY_SPACE, 0);
}

// Ends the body first, so that the painter fetched next draws in the parent window. With pin, the
// first column's title stays at the left edge while the others scroll.
void grid_frame_end(GridFrame& f, std::span<const GridColumn> columns, Palette theme, bool pin) {
  ImGui::EndChild();
  Painter p = Painter::window();
  kit_record_widget(f.id);
  float top = f.header.Min.y, bottom = f.header.Max.y;
  p.list()->PushClipRect(f.header.Min, f.header.Max, true);
  // Read back after the push, since the new rect was intersected with the clip already in force.
  const ImRect header_clip(p.list()->GetClipRectMin(), p.list()->GetClipRectMax());
  // Marks where the header's records begin, so the trimming below leaves those of the body alone.
  const std::size_t header_from = kit().records.size();
  p.fill_rect(f.header.Min, f.header.Max, 0, theme[Role::panel]);
  float x = f.area.Min.x - f.scroll_x;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    // The pinned column is left out here, but x still moves past it to keep the others in place.
    if (!(pin && j == 0)) grid_paint_cell(p, ImRect({x, top}, {x + f.widths[j], top + kGridHeaderHeight}), columns[j], theme);
    x += f.widths[j];
  }
  // Painted after the others and on a fill of its own, to cover the titles that scroll beneath it.
  if (pin && !columns.empty()) {
    ImRect cell({f.area.Min.x, top}, {f.area.Min.x + f.widths[0], top + kGridHeaderHeight});
    p.fill_rect(cell.Min, cell.Max, 0, theme[Role::panel]);
    grid_paint_cell(p, cell, columns[0], theme);
  }
  // The header shows only inside the grid, as the body does: a title scrolled or cut off past
  // the grid's edge leaves no text in the recording either.
  forget_texts_outside(header_from, header_clip, std::span<const ImGuiID>(&f.id, 1));
  p.list()->PopClipRect();
  p.hline(f.area.Min.x, f.area.Max.x, bottom - 0.5f, theme[Role::separator]);
}

}  // namespace detail

// ---- the grid ----

RichGridResponse RichGrid::show() const {
  // Each field of the response keeps the last row that matched in this frame's loop and stays
  // unset if none did. Only rows in view can answer.
  RichGridResponse out;
  std::optional<GridCutCell> cut;
  detail::GridFrame f = detail::grid_frame_begin(id, columns, row_count, scroll_to_row);
  if (f.body_open && f.rows.count() > 0) {
    Painter p = Painter::window();
    Color band = theme[Role::band];
    const ImGuiID cells = ImHashStr("cell", 0, id);
    for (std::uint64_t i = f.rows.first; i < f.rows.last; ++i) {
      float top = f.row_top(i);
      ImRect row({f.origin.x, top}, {f.origin.x + f.row_width, top + kGridRowHeight});
      Response r;
      // Without pointer sensing the row is only recorded and r keeps its defaults, which leaves
      // the pointer to widgets inside the cells.
      if (rows_sense_pointer) r = kit_interact(grid_row_id(id, i), row, Sense::click);
      else kit_record_widget(grid_row_id(id, i));
      kit_record_role("cell");
      if (r.hovered) out.hovered = i;
      if (r.clicked || detail::grid_row_keyed(r)) out.clicked = i;
      if (r.secondary_clicked) out.context_clicked = i;
      // The row is sensed as a whole, so the column is given as 0.
      if (r.double_clicked) out.double_clicked = std::pair<std::uint64_t, std::uint64_t>{i, 0};
      if (row_colour)
        if (auto c = row_colour(i)) p.fill_rect(row.Min, row.Max, 0, *c);
      // Drawn over the row's own colour and under the cells. A selected row shows no hover fill.
      if (selected_row && *selected_row == i) p.fill_rect(row.Min, row.Max, 0, theme[Role::selection_faint]);
      else if (r.hovered) p.fill_rect(row.Min, row.Max, 0, theme[Role::row_hover]);
      float x = f.origin.x;
      for (std::size_t j = 0; j < columns.size(); ++j) {
        ImRect cell({x, top}, {x + f.widths[j], top + kGridRowHeight});
        // Moved on before the visibility test, so a skipped cell still takes up its width.
        x += f.widths[j];
        if (!ImGui::IsRectVisible(cell.Min, cell.Max)) continue;
        if (i < row_count && cell_painter) {
          if (!rows_sense_pointer) {
            // A widget in the cell before this one named itself; the cell's paints are the row's.
            kit_record_widget(grid_row_id(id, i));
            kit_record_role("cell");
          }
          // Holds a pointer to the local cut, so a cell painter must not keep the context after it
          // returns.
          GridCellCtx ctx{p, cell_id_in(cells, i, j), cell, i, j, columns[j].right_align, &cut};
          cell_painter(ctx);
        }
      }
      p.hline(row.Min.x, row.Max.x, row.Max.y - 0.5f, band);
    }
    // The column lines are drawn once over all visible rows, after the row fills, which would
    // otherwise hide them.
    float y0 = f.row_top(f.rows.first), y1 = f.row_top(f.rows.last);
    float x = f.origin.x;
    for (float w : f.widths) {
      x += w;
      p.vline(x - 0.5f, y0, y1, band);
    }
  }
  detail::grid_cut_cell_tooltip(id, cut);
  detail::grid_frame_end(f, columns, theme, false);
  return out;
}

}  // namespace vantry
