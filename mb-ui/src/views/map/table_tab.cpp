// The map editor's Table tab: the thirteen-column register table drawn row by row in view, its
// header band, the side panel with "Used by" and the selected register's fields, the row menu,
// Ctrl+D and Delete, and the empty state.
#include "mb/ui/map/table_tab.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "../../proto/glyph.hpp"
#include "mb/ui/map/actions.hpp"
#include "mb/ui/map/grid_cells.hpp"
#include "mb/ui/map/register_panel.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/inspector.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

constexpr float row_height = 24;
constexpr float header_height = 30;

struct TableOut {
  std::optional<std::size_t> clicked;
  std::optional<std::pair<std::size_t, std::pair<std::uint8_t, std::size_t>>> choice;  // row, column, option
  std::optional<CommittedCell> text;
  std::optional<RegisterAction> action;
};

void faint_note(const vantry::Palette& pal, std::string_view text) {
  ImGui::Indent(12);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 12, 40.0f));
  vantry::kit_paragraph(text, vantry::proportional(12), pal[Role::text_faint]);
  ImGui::PopTextWrapPos();
  ImGui::Unindent(12);
}

void register_row_menu(std::size_t row, TableOut& out) {
  if (vantry::kit_menu_item(MB_GLYPH("plus"), "Add register below", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked)
    out.action = AddRegister{};
  if (vantry::kit_menu_item(MB_GLYPH("copy"), "Duplicate", "Ctrl D", false, true, vantry::MenuItemKind::command).clicked)
    out.action = DuplicateRegister{row};
  vantry::kit_separator();
  if (vantry::kit_menu_item(MB_GLYPH("trash-2"), "Delete", std::nullopt, true, true, vantry::MenuItemKind::command)
          .clicked)
    out.action = DeleteRegister{row};
}

void paint_header_cell(const vantry::Painter& painter, const ImRect& rect, const MapColumn& column,
                       const vantry::Palette& pal) {
  vantry::TextJob job;
  job.add(column.title, vantry::kit_font_medium(12), pal[Role::text]);
  job.max_rows = 1;
  job.wrap_width = std::max(rect.GetWidth() - 20, 0.0f);
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const float x = column.right_aligned ? rect.Max.x - 10 - g.size.x : rect.Min.x + 10;
  vantry::paint_galley(painter, {x, (rect.Min.y + rect.Max.y - g.size.y) / 2}, g);
}

void register_table_rows(const std::string& table_id, std::span<const MapColumn> columns,
                         std::span<const MapRegister> registers, AddressNotation notation, MapEditorState& editor,
                         const vantry::Palette& pal, TableOut& out) {
  float total = 0;
  for (const auto& c : columns) total += c.width;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy({total, row_height * static_cast<float>(registers.size())});
  if (editor.scroll_to && *editor.scroll_to < registers.size()) {
    const float view = ImGui::GetWindowHeight();
    ImGui::SetScrollY(scroll_to_row(ImGui::GetScrollY(), view, *editor.scroll_to));
  }
  editor.scroll_to.reset();
  const ImRect clip(ImGui::GetWindowPos(), {ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                            ImGui::GetWindowPos().y + ImGui::GetWindowHeight()});
  const RowSpan span = rows_in_view(clip.Min.y - origin.y, clip.Max.y - origin.y, registers.size());
  const vantry::Painter painter = vantry::Painter::window();
  const float left = std::max(origin.x, clip.Min.x);
  const float right = std::min(origin.x + total, clip.Max.x);
  const RowMenu menu = [&](std::size_t row) { register_row_menu(row, out); };
  GridCell cell;
  for (std::size_t row = span.first; row < span.end; ++row) {
    const float top = origin.y + row_height * static_cast<float>(row);
    const ImRect band({left, top}, {right, top + row_height});
    // The fill goes first; the row's own interaction comes after its cells', so a cell that
    // reacts gets the pointer and the row takes the rest of its band.
    if (editor.selected == row) painter.fill_rect(band.Min, band.Max, 0, pal[Role::selection_faint]);
    else if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(band.Min, band.Max))
      painter.fill_rect(band.Min, band.Max, 0, pal[Role::row_hover]);
    float x = origin.x;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const ImRect rect({x, top}, {x + columns[c].width, top + row_height});
      x += columns[c].width;
      if (rect.Max.x < clip.Min.x || rect.Min.x > clip.Max.x) continue;
      cell.reset(row, c);
      register_table_cell(cell, registers[row], static_cast<RegisterField>(c), notation);
      const bool right_aligned = columns[c].right_aligned;
      if (editor.cell_edit.row == row && editor.cell_edit.column == c) {
        ImGui::PushID(static_cast<int>(row * columns.size() + c));
        if (auto done = grid_cell_editor(painter, rect, editor.cell_edit, right_aligned, pal)) out.text = std::move(done);
        ImGui::PopID();
        continue;
      }
      if (cell.kind == GridCellKind::Plain) {
        paint_cell_text(painter, rect, cell, right_aligned, 0, pal);
        continue;
      }
      const ImGuiID cell_id = ImHashStr("cell", 0, ImHashStr(table_id.c_str(), 0, static_cast<ImGuiID>(row * 64 + c)));
      const vantry::Response cr = vantry::kit_interact(cell_id, rect, vantry::Sense::click);
      if (cr.hovered) painter.stroke_rect_inside({rect.Min.x + 1, rect.Min.y + 1}, {rect.Max.x - 1, rect.Max.y - 1}, 0, 1,
                                                 pal[Role::separator]);
      row_context_menu(menu, pal, cr, row, editor.selected);
      if (cell.kind == GridCellKind::EditableText) {
        if (cr.clicked) {
          out.clicked = row;
          editor.cell_edit.start(row, static_cast<std::uint8_t>(c), cell.text);
        }
        paint_cell_text(painter, rect, cell, right_aligned, 0, pal);
        continue;
      }
      // A choice: the list opens below the cell, the current value ticked.
      paint_cell_text(painter, rect, cell, right_aligned, 22, pal);
      vantry::kit_paint_glyph(painter, {rect.Max.x - 16, (rect.Min.y + rect.Max.y) / 2}, MB_GLYPH("chevron-down"), 12,
                              pal[Role::text_muted]);
      const std::string popup = "##choice-" + std::to_string(cell_id);
      if (cr.clicked) {
        out.clicked = row;
        ImGui::OpenPopup(popup.c_str());
      }
      ImGui::SetNextWindowPos({rect.Min.x, rect.Max.y});
      ImGui::SetNextWindowSizeConstraints({std::max(rect.GetWidth(), 120.0f), 0}, {FLT_MAX, FLT_MAX});
      if (ImGui::BeginPopup(popup.c_str())) {
        for (std::size_t i = 0; i < cell.choices.size(); ++i) {
          const bool current = cell.choices[i] == cell.text;
          if (vantry::kit_menu_item(std::nullopt, cell.choices[i], std::nullopt, false, true,
                                    current ? vantry::MenuItemKind::selected : vantry::MenuItemKind::option)
                  .clicked) {
            out.choice = {row, {static_cast<std::uint8_t>(c), i}};
            ImGui::CloseCurrentPopup();
          }
        }
        ImGui::EndPopup();
      }
    }
    const ImGuiID row_id = ImHashStr("row", 0, ImHashStr(table_id.c_str(), 0, static_cast<ImGuiID>(row)));
    const vantry::Response r = vantry::kit_interact(row_id, band, vantry::Sense::click);
    if (r.clicked) out.clicked = row;
    row_context_menu(menu, pal, r, row, editor.selected);
    painter.hline(left, right, std::floor(top + row_height) - 0.5f, pal[Role::band]);
  }
  if (span.end > span.first) {
    float x = origin.x;
    const float y0 = origin.y + row_height * static_cast<float>(span.first);
    const float y1 = origin.y + row_height * static_cast<float>(span.end);
    for (const auto& c : columns) {
      x += c.width;
      painter.vline(std::floor(x) - 0.5f, y0, y1, pal[Role::band]);
    }
  }
}

void empty_registers(MapEditorState& editor, NoticeSlot& notice, const vantry::Palette& pal) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float w = std::clamp(avail.x - 32, 80.0f, 420.0f);
  const float h = std::min(avail.y, 180.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 box{at.x + (avail.x - w) / 2, at.y + std::max((avail.y - h) / 2, 0.0f)};
  const vantry::Painter painter = vantry::Painter::window();
  vantry::kit_paint_glyph(painter, {box.x + w / 2, box.y + 14}, "\xEE\x96\x8A", 28, pal[Role::text_faint]);
  ImGui::SetCursorScreenPos({box.x, box.y + 36 + 8});
  ImGui::PushTextWrapPos(box.x + w - ImGui::GetWindowPos().x);
  const vantry::Galley title = vantry::kit_layout_plain("No registers yet", vantry::kit_font(13), pal[Role::text]);
  ImGui::SetCursorScreenPos({box.x + (w - title.size.x) / 2, ImGui::GetCursorScreenPos().y});
  vantry::paint_galley(painter, ImGui::GetCursorScreenPos(), title);
  ImGui::Dummy(title.size);
  ImGui::Dummy({0, 8});
  const vantry::Galley body = vantry::kit_layout_wrapped("Add them one by one, or bring a whole map in with Import CSV.",
                                                         vantry::proportional(12), pal[Role::text_muted], w);
  ImGui::SetCursorScreenPos({box.x + (w - body.size.x) / 2, ImGui::GetCursorScreenPos().y});
  vantry::paint_galley(painter, ImGui::GetCursorScreenPos(), body);
  ImGui::Dummy(body.size);
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 12});
  vantry::KitButton add;
  add.glyph = MB_GLYPH("plus");
  add.label = "Add register";
  ImGui::SetCursorScreenPos({box.x + w / 2 - 56, ImGui::GetCursorScreenPos().y});
  if (vantry::kit_button(add).clicked) map_register_action(notice, editor, AddRegister{});
}

}  // namespace

void map_register_table_tab(ModbusViewContext& ctx, MapEditorState& editor, NoticeSlot& notice) {
  const vantry::Palette& pal = ctx.palette;
  if (!editor.used_by || editor.used_by->version != ctx.shared.version)
    editor.used_by = UsedByCache{map_used_by(ctx.shared.connections, editor.file_name), ctx.shared.version};
  const auto& used_by = editor.used_by->entries;

  std::vector<RegisterPanelRow> rows;
  const MapRegister* selected = nullptr;
  if (editor.map && editor.selected && *editor.selected < editor.map->registers.size()) {
    selected = &editor.map->registers[*editor.selected];
    rows = register_panel_rows(*selected, ctx.notation);
  }
  vantry::InspectorHeader head;
  head.title = "Used by";
  head.second = used_by_subtitle(used_by.size());
  const std::string panel_id = "map-insp" + editor.file_name;
  vantry::InspectorPanel::show(panel_id.c_str(), head, [&] {
    ImGui::Dummy({0, 4});
    if (used_by.empty()) {
      faint_note(pal, "No connection polls this map yet.");
    } else {
      for (std::size_t i = 0; i < used_by.size(); ++i)
        vantry::kit_param_row(0, std::to_string(i + 1), used_by[i], pal[Role::text], std::nullopt);
    }
    if (!selected) {
      faint_note(pal, "Select a register to see its fields.");
    } else {
      vantry::kit_section_bar(selected->name, selected->label.empty() ? selected->name : selected->label, false);
      for (const auto& row : rows)
        vantry::kit_param_row(0, row.key, row.text, pal[register_panel_colour(row.key)], std::nullopt);
    }
    ImGui::Dummy({0, 16});
  });

  // Ctrl+D and Delete act on the selected register while nothing is being typed.
  if (editor.map && !editor.map->registers.empty() && editor.selected && !editor.cell_edit.row &&
      !ImGui::GetIO().WantTextInput) {
    auto& events = vantry::kit_events();
    if (events.consume_key_press(GLFW_KEY_D, vantry::kModCtrl)) {
      map_register_action(notice, editor, DuplicateRegister{*editor.selected});
    } else if (events.consume_key_press(GLFW_KEY_DELETE, 0) || events.consume_key_press(GLFW_KEY_BACKSPACE, 0)) {
      map_register_action(notice, editor, DeleteRegister{*editor.selected});
    }
  }
  if (!editor.map) return;
  auto& registers = editor.map->registers;
  if (registers.empty()) {
    empty_registers(editor, notice, pal);
    return;
  }

  // The address column fits the longest address, measured once per state of the map.
  if (!editor.address_width || editor.address_width->change_counter != editor.change_counter ||
      editor.address_width->notation != ctx.notation || editor.address_width->count != registers.size())
    editor.address_width = AddressWidthCache{longest_address_text(registers, ctx.notation), editor.change_counter,
                                             ctx.notation, registers.size()};
  const std::string& longest = editor.address_width->text;
  float address_width = 72;
  if (!longest.empty())
    address_width = std::max(72.0f, std::ceil(vantry::kit_layout_plain(longest, vantry::monospace(12.5f),
                                                                        pal[Role::text]).size.x + 22));
  if (editor.cell_edit.row && *editor.cell_edit.row >= registers.size()) editor.cell_edit.end();

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const auto columns = map_table_columns(address_width, avail.x);
  const ImVec2 band_at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({avail.x, header_height});
  TableOut out;
  const std::string table_id = "map-table" + editor.file_name;
  float scroll_x = 0;
  ImGui::BeginChild(table_id.c_str(), {avail.x, std::max(avail.y - header_height, 1.0f)}, false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  register_table_rows(table_id, columns, registers, ctx.notation, editor, pal, out);
  scroll_x = ImGui::GetScrollX();
  ImGui::EndChild();

  // The header follows the sideways scrolling.
  const vantry::Painter painter = vantry::Painter::window();
  const ImRect band(band_at, {band_at.x + avail.x, band_at.y + header_height});
  painter.fill_rect(band.Min, band.Max, 0, pal[Role::panel]);
  painter.list()->PushClipRect(band.Min, band.Max, true);
  float x = band.Min.x - scroll_x;
  for (const auto& c : columns) {
    paint_header_cell(painter, ImRect({x, band.Min.y}, {x + c.width, band.Max.y}), c, pal);
    x += c.width;
  }
  painter.list()->PopClipRect();
  painter.hline(band.Min.x, band.Max.x, std::floor(band.Max.y) - 0.5f, pal[Role::separator]);

  // What the table reported, in this order.
  if (out.clicked) editor.selected = out.clicked;
  if (out.choice) {
    const auto [row, pick] = *out.choice;
    const auto [column, option] = pick;
    const auto field = static_cast<RegisterField>(column);
    const auto choices = register_field_choices(field);
    if (row < registers.size() && option < choices.size()) {
      MapRegister changed = registers[row];
      if (apply_register_field(changed, field, choices[option], ctx.notation) && changed != registers[row]) {
        registers[row] = std::move(changed);
        editor.touch();
      }
    }
  }
  if (out.text && out.text->row < registers.size())
    commit_register_cell(notice, editor, out.text->row, static_cast<RegisterField>(out.text->column), out.text->text,
                         ctx.notation);
  if (out.action) map_register_action(notice, editor, *out.action);
}

}  // namespace mb::ui
