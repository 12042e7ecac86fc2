#include "views/map/grid_cells.hpp"

#include <algorithm>
#include <vector>

#include <imgui_stdlib.h>

#include "views/common/glyph.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/layer_key.hpp"
#include "vantry/want_glyphs.hpp"
#include "vantry/placement.hpp"
#include "vantry/record.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

vantry::FontId cell_font(CellFont font) {
  switch (font) {
    case CellFont::Mono: return vantry::monospace(12.5f);
    case CellFont::MonoMedium: return vantry::kit_font_mono_medium(12.5f);
    case CellFont::Proportional: return vantry::proportional(13);
  }
  return vantry::monospace(12.5f);
}

}  // namespace

void paint_cell_text(const vantry::Painter& painter, const ImRect& rect, const GridCell& cell, bool right_aligned,
                     float right_reserve, const vantry::Palette& palette) {
  if (cell.text.empty() && cell.suffix.empty()) return;
  if (painter.list() == nullptr && !vantry::kit_recording()) return;  // nothing would see it
  const float icon_room = cell.icon ? 18.0f : 0.0f;
  vantry::TextJob job;
  if (!cell.text.empty()) {
    job.add(cell.text, cell_font(cell.font), palette[cell.text_colour]);
  }
  if (!cell.suffix.empty()) {
    const vantry::FontId suffix_font =
        cell.font == CellFont::Proportional ? vantry::proportional(13) : vantry::monospace(12.5f);
    job.add(cell.suffix, suffix_font, palette[cell.suffix_colour], cell.text.empty() ? 0.0f : 6.0f);
  }
  job.max_rows = 1;
  job.break_anywhere = true;
  job.newlines_start_rows = false;
  job.wrap_width = std::max(rect.GetWidth() - 20 - icon_room - right_reserve, 0.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  float x = rect.Min.x + 10;
  if (right_aligned) x = rect.Max.x - 10 - right_reserve - galley.size.x - icon_room;
  const float middle = (rect.Min.y + rect.Max.y) / 2;
  if (cell.icon) vantry::kit_paint_glyph(painter, {x + 6, middle}, *cell.icon, 12, palette[cell.icon_colour]);
  const ImVec2 at{x + icon_room, middle - galley.size.y / 2};
  vantry::paint_galley(painter, at, galley);
  if (cell.struck && !cell.text.empty() && !galley.rows.empty() && !galley.rows.front().pieces.empty()) {
    const auto& piece = galley.rows.front().pieces.front();
    painter.hline(at.x + piece.pos.x, at.x + piece.pos.x + piece.width, std::floor(middle) + 0.5f,
                  palette[cell.text_colour]);
  }
}

std::optional<CommittedCell> grid_cell_editor(const vantry::Painter& painter, const ImRect& rect, CellEdit& edit,
                                              bool right_aligned, const vantry::Palette& palette) {
  painter.fill_rect(rect.Min, rect.Max, 0, palette[Role::input]);
  const ImRect inner(rect.Min.x + 10, rect.Min.y + 1, rect.Max.x - 10, rect.Max.y - 1);
  ImGui::PushFont(vantry::kit_im_font(vantry::monospace(12.5f)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, vantry::to_straight(palette[Role::text]));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max((inner.GetHeight() - ImGui::GetFontSize()) / 2, 0.0f)});
  ImGui::SetCursorScreenPos(inner.Min);
  ImGui::SetNextItemWidth(inner.GetWidth());
  const ImGuiID id = ImGui::GetID("##cell-editor");
  if (edit.focus_request) ImGui::SetKeyboardFocusHere();
  // A right-aligned column keeps its text at the right edge while it is typed into.
  if (right_aligned && !ImGui::IsItemActive()) {
    const float w = ImGui::CalcTextSize(edit.text.c_str()).x;
    if (w < inner.GetWidth()) ImGui::SetCursorScreenPos({inner.Max.x - w, inner.Min.y});
    ImGui::SetNextItemWidth(std::min(inner.GetWidth(), w + 2));
  }
  ImGui::PushID(static_cast<int>(id));
  // The field edits the text itself, growing it as it is typed into: no length is cut off.
  ImGui::InputText("##text", &edit.text, ImGuiInputTextFlags_AutoSelectAll);
  vantry::kit_want_glyphs(edit.text);
  const bool lost = ImGui::IsItemDeactivated();
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  painter.stroke_rect_inside(rect.Min, rect.Max, 0, 2, palette[edit.error ? Role::danger : Role::accent]);
  if (edit.focus_request) {
    edit.focus_request = false;
    return std::nullopt;
  }
  if (!lost) return std::nullopt;
  const std::size_t row = *edit.row;
  const std::uint8_t column = edit.column;
  std::string text = std::move(edit.text);
  const bool cancelled = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  edit.end();
  if (cancelled) return std::nullopt;
  return CommittedCell{row, column, std::move(text)};
}

void row_context_menu(const RowMenu& menu, const vantry::Palette& /*palette: the kit's panel takes its own*/,
                      const vantry::Response& row_response,
                      std::size_t row, std::optional<std::size_t>& selected) {
  if (!menu) return;
  if (row_response.secondary_clicked) selected = row;
  const std::string popup = "##row-menu-" + std::to_string(row_response.id);
  const ImGuiID id = ImGui::GetID(popup.c_str());
  if (row_response.secondary_clicked) ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
  if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) return;
  // The kit's menu panel: the surface with the theme's shadow, a separator edge, corners of 4
  // and 8 inside.
  if (!vantry::kit_menu_panel_begin(id, 8, 4)) return;
  menu(row);
  vantry::kit_menu_panel_end();
}

}  // namespace mb::ui

namespace mb::ui {

namespace {

constexpr float row_height = 24;

// What makes the grid's drawing the same besides its rows: where its content starts (the
// scroll), its columns, its rows and the palette.
std::uint64_t grid_key(ImVec2 origin, const GridRowsInput& in, const vantry::Palette& pal) {
  vantry::LayerKey key;
  key.mix_float(origin.x).mix_float(origin.y);
  for (const auto& c : in.columns) key.mix_float(c.width).mix(c.right_aligned);
  return key.mix(in.row_count).mix(reinterpret_cast<std::uintptr_t>(pal.words)).value;
}

// What a row's band shows: its cells as filled, and whether it is selected or hovered and
// which of its cells is being edited (the editor is drawn over the band, the cell left empty).
std::uint64_t row_key(std::size_t row, std::span<const GridCell> cells, std::span<const std::uint8_t> shown,
                      bool selected, bool hovered, std::optional<std::size_t> edited) {
  vantry::LayerKey key;
  key.mix(row).mix((selected ? 1u : 0u) | (hovered ? 2u : 0u)).mix(edited ? *edited + 1 : 0);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (!shown[c]) {
      key.mix(0xFFu);
      continue;
    }
    const GridCell& cell = cells[c];
    key.mix(static_cast<std::uint64_t>(cell.kind) | static_cast<std::uint64_t>(cell.font) << 8 |
            static_cast<std::uint64_t>(cell.text_colour) << 16 | static_cast<std::uint64_t>(cell.suffix_colour) << 24 |
            static_cast<std::uint64_t>(cell.icon_colour) << 32 | std::uint64_t{cell.struck} << 40 |
            std::uint64_t{cell.icon.has_value()} << 41);
    key.mix_text(cell.text).mix_text(cell.suffix);
    if (cell.icon) key.mix_text(*cell.icon);
  }
  return key.value;
}

// A column's rule over one band, as the painter's vline draws it, into a layer's list (the
// recording has the whole rule).
void band_vline(ImDrawList* list, float x, float top, float bottom, vantry::Color color) {
  const float xx = vantry::snap_pixel_centre(x);
  list->PathLineTo({xx, top});
  list->PathLineTo({xx, bottom});
  list->PathStroke(vantry::to_straight(color), 0, 1.0f);
}

// An editable or choice cell: its click area, the hover outline (painted by `over`, above the
// rows), the row's menu, and for a choice the chevron and the list below the cell with the
// current entry ticked.
void interactive_cell(GridRowsInput& in, const vantry::Painter& over, const vantry::Painter& painter,
                      const ImRect& rect, const GridCell& cell, bool right_aligned, CellEdit& edit,
                      const vantry::Palette& pal, GridRowsOut& out) {
  const std::string id(in.id);
  const auto row = cell.row;
  const auto column = static_cast<std::uint8_t>(cell.column);
  const ImGuiID cell_id = ImHashStr("cell", 0, ImHashStr(id.c_str(), 0, static_cast<ImGuiID>(row * 64 + column)));
  const vantry::Response cr = vantry::kit_interact(cell_id, rect, vantry::Sense::click);
  if (cr.hovered)
    over.stroke_rect_inside({rect.Min.x + 1, rect.Min.y + 1}, {rect.Max.x - 1, rect.Max.y - 1}, 0, 1,
                            pal[Role::separator]);
  row_context_menu(in.menu, pal, cr, row, in.selected);
  if (cell.kind == GridCellKind::EditableText) {
    if (cr.clicked) {
      out.clicked = row;
      edit.start(row, column, cell.text);
    }
    paint_cell_text(painter, rect, cell, right_aligned, 0, pal);
    return;
  }
  paint_cell_text(painter, rect, cell, right_aligned, 22, pal);
  if (painter.list() != nullptr || vantry::kit_recording())
    vantry::kit_paint_glyph(painter, {rect.Max.x - 16, (rect.Min.y + rect.Max.y) / 2}, MB_GLYPH("chevron-down"), 12,
                            pal[Role::text_muted]);
  const std::string popup = "##choice-" + std::to_string(cell_id);
  if (cr.clicked) {
    out.clicked = row;
    ImGui::OpenPopup(popup.c_str());
  }
  // Below the cell when it fits, else above it, always inside the window; a list taller than
  // the window is cut to it and scrolls.
  const ImRect bounds = vantry::kit_window_rect();
  vantry::kit_place_next_popup(ImGui::GetID(popup.c_str()), rect, 0);
  ImGui::SetNextWindowSizeConstraints({std::min(std::max(rect.GetWidth(), 120.0f), bounds.GetWidth()), 0},
                                      {bounds.GetWidth(), std::max(bounds.GetHeight(), 1.0f)});
  if (ImGui::BeginPopup(popup.c_str())) {
    // The current choice carries the check in the list's glyph column.
    const auto check = vantry::icon_glyph("check");
    for (std::size_t i = 0; i < cell.choices.size(); ++i) {
      const bool current = cell.choices[i] == cell.text;
      const std::optional<std::string_view> glyph = current ? std::optional<std::string_view>(check.view()) : std::nullopt;
      if (vantry::kit_menu_item(glyph, cell.choices[i], std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
        out.picked = GridPick{row, column, i};
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
}

}  // namespace

void grid_rows(GridRowsInput& in, CellEdit& edit, const vantry::Palette& pal, GridRowsOut& out) {
  float total = 0;
  for (const auto& c : in.columns) total += c.width;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy({total, row_height * static_cast<float>(in.row_count)});
  if (in.scroll_to && *in.scroll_to < in.row_count) {
    ImGui::SetScrollY(scroll_to_row(ImGui::GetScrollY(), ImGui::GetWindowHeight(), *in.scroll_to));
  }
  const ImVec2 window = ImGui::GetWindowPos();
  const ImRect clip(window, {window.x + ImGui::GetWindowWidth(), window.y + ImGui::GetWindowHeight()});
  const RowSpan span = rows_in_view(clip.Min.y - origin.y, clip.Max.y - origin.y, in.row_count);
  const vantry::Painter painter = vantry::Painter::window();
  const float left = std::max(origin.x, clip.Min.x);
  const float right = std::min(origin.x + std::max(total, clip.GetWidth()), clip.Max.x);
  const std::string id(in.id);
  // Through a layer, the rows' own drawing goes into its texture (a row only when it changed)
  // and what is drawn over them, the editor and a hovered cell's outline, into the window.
  ImDrawList* window_list = ImGui::GetWindowDrawList();
  const bool layered =
      in.layer != nullptr && in.layer->start(window_list, window_list->GetClipRectMin(), window_list->GetClipRectMax(),
                                             in.ground, grid_key(origin, in, pal), span.first, span.end - span.first);
  std::vector<GridCell> cells(in.columns.size());
  std::vector<ImRect> rects(in.columns.size());
  std::vector<std::uint8_t> shown(in.columns.size());  // whether a column is in view
  for (std::size_t row = span.first; row < span.end; ++row) {
    const float top = origin.y + row_height * static_cast<float>(row);
    const ImRect band({left, top}, {right, top + row_height});
    const bool selected = in.selected == row;
    const bool hovered = !selected && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(band.Min, band.Max);
    float x = origin.x;
    for (std::size_t c = 0; c < in.columns.size(); ++c) {
      rects[c] = ImRect({x, top}, {x + in.columns[c].width, top + row_height});
      x += in.columns[c].width;
      shown[c] = !(rects[c].Max.x < clip.Min.x || rects[c].Min.x > clip.Max.x);
      cells[c].reset(row, c);
      if (shown[c]) in.fill(cells[c], row, c);
    }
    const std::optional<std::size_t> edited =
        edit.row == row && edit.column < in.columns.size() ? std::optional<std::size_t>(edit.column) : std::nullopt;
    ImDrawList* into = window_list;
    if (layered)
      into = in.layer->row(row, row_key(row, cells, shown, selected, hovered, edited), top, top + row_height);
    // Without a list (the layer holds the row), the row's paints are only recorded.
    const vantry::Painter row_painter(into);
    // The fill goes first; the row's own interaction comes after its cells', so a cell that
    // reacts gets the pointer and the row takes the rest of its band.
    if (selected) row_painter.fill_rect(band.Min, band.Max, 0, pal[Role::selection_faint]);
    else if (hovered) row_painter.fill_rect(band.Min, band.Max, 0, pal[Role::row_hover]);
    for (std::size_t c = 0; c < in.columns.size(); ++c) {
      if (!shown[c]) continue;
      const ImRect& rect = rects[c];
      const GridCell& cell = cells[c];
      const bool right_aligned = in.columns[c].right_aligned;
      if (edited == c) {
        ImGui::PushID(static_cast<int>(row * in.columns.size() + c));
        if (auto done = grid_cell_editor(painter, rect, edit, right_aligned, pal)) out.typed = std::move(done);
        ImGui::PopID();
        continue;
      }
      if (cell.kind == GridCellKind::Plain) paint_cell_text(row_painter, rect, cell, right_aligned, 0, pal);
      else interactive_cell(in, painter, row_painter, rect, cell, right_aligned, edit, pal, out);
    }
    const ImGuiID row_id = ImHashStr("row", 0, ImHashStr(id.c_str(), 0, static_cast<ImGuiID>(row)));
    const vantry::Response r = vantry::kit_interact(row_id, band, vantry::Sense::click);
    if (r.clicked) out.clicked = row;
    row_context_menu(in.menu, pal, r, row, in.selected);
    row_painter.hline(left, right, std::floor(top + row_height) - 0.5f, pal[Role::band]);
    if (layered && into != nullptr) {
      float rule = origin.x;
      for (const auto& c : in.columns) {
        rule += c.width;
        band_vline(into, std::floor(rule) - 0.5f, top, top + row_height, pal[Role::band]);
      }
    }
  }
  if (span.end > span.first) {
    // Through a layer each band drew its part of the rules; the recording has them whole.
    const vantry::Painter rules = layered ? vantry::Painter(nullptr) : painter;
    float x = origin.x;
    const float y0 = origin.y + row_height * static_cast<float>(span.first);
    const float y1 = origin.y + row_height * static_cast<float>(span.end);
    for (const auto& c : in.columns) {
      x += c.width;
      rules.vline(std::floor(x) - 0.5f, y0, y1, pal[Role::band]);
    }
  }
  if (layered) in.layer->finish();
}

void paint_grid_header(const vantry::Painter& painter, const ImRect& band, float scroll_x,
                       std::span<const GridHeaderColumn> columns, const vantry::Palette& pal) {
  painter.fill_rect(band.Min, band.Max, 0, pal[Role::panel]);
  painter.list()->PushClipRect(band.Min, band.Max, true);
  float x = band.Min.x - scroll_x;
  for (const auto& c : columns) {
    vantry::TextJob job;
    job.add(c.title, vantry::kit_font_medium(12), pal[Role::text]);
    // A second title 6 pt after the title, at 10.5 pt.
    if (!c.suffix.empty()) job.add(c.suffix, vantry::proportional(10.5f), pal[Role::text_faint], 6);
    job.max_rows = 1;
    job.wrap_width = std::max(c.width - 20, 0.0f);
    const vantry::Galley g = vantry::kit_layout(std::move(job));
    const float at = c.right_aligned ? x + c.width - 10 - g.size.x : x + 10;
    vantry::paint_galley(painter, {at, (band.Min.y + band.Max.y - g.size.y) / 2}, g);
    x += c.width;
  }
  painter.list()->PopClipRect();
  painter.hline(band.Min.x, band.Max.x, std::floor(band.Max.y) - 0.5f, pal[Role::separator]);
}

}  // namespace mb::ui
