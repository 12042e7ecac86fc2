#include "mb/ui/map/grid_cells.hpp"

#include <algorithm>

#include "vantry/kit_fonts.hpp"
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
  char scratch[512];
  const std::size_t n = std::min(edit.text.size(), sizeof scratch - 1);
  std::copy_n(edit.text.data(), n, scratch);
  scratch[n] = '\0';
  if (ImGui::InputText("##text", scratch, sizeof scratch, ImGuiInputTextFlags_AutoSelectAll)) edit.text = scratch;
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

void row_context_menu(const RowMenu& menu, const vantry::Palette& palette, const vantry::Response& row_response,
                      std::size_t row, std::optional<std::size_t>& selected) {
  if (!menu) return;
  if (row_response.secondary_clicked) selected = row;
  const std::string popup = "##row-menu-" + std::to_string(row_response.id);
  if (row_response.secondary_clicked) ImGui::OpenPopup(popup.c_str());
  ImGui::PushStyleColor(ImGuiCol_PopupBg, vantry::to_straight(palette[Role::surface]));
  ImGui::PushStyleColor(ImGuiCol_Border, vantry::to_straight(palette[Role::separator]));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
  if (ImGui::BeginPopup(popup.c_str())) {
    menu(row);
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace mb::ui
