// The map editor's Table tab: the register table drawn row by row in view, its
// header band, the side panel with "Used by" and the selected register's fields, the row menu,
// Ctrl+D and Delete, and the empty state.
#include "views/map/table_tab.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "views/common/glyph.hpp"
#include "views/map/actions.hpp"
#include "views/map/grid_cells.hpp"
#include "views/map/register_panel.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

// The table child gives up this much of its height and the header is painted into a rectangle of
// the same height, so both uses must keep the one value.
constexpr float header_height = 30;

// What the rows report while they are drawn. It is acted on only after the child has ended,
// because the rows read the registers through a span that adding or removing a register could
// leave dangling.
struct TableOut {
  std::optional<std::size_t> clicked;
  std::optional<std::pair<std::size_t, std::pair<std::uint8_t, std::size_t>>> choice;  // row, column, option
  std::optional<CommittedCell> text;
  std::optional<RegisterAction> action;
};

// Indents by 12 and wraps 12 short of the right edge, so the margins match: with 200 points left
// after the indent, lines break 188 past the cursor. The floor of 40 keeps a very narrow panel
// from wrapping at zero or negative width.
void faint_note(const vantry::Palette& pal, std::string_view text) {
  ImGui::Indent(12);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 12, 40.0f));
  vantry::kit_paragraph(text, vantry::proportional(12), pal[Role::text_faint]);
  ImGui::PopTextWrapPos();
  ImGui::Unindent(12);
}

// A click here only stores an action in `out`; map_register_table_tab runs it once the whole table
// is drawn.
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

// Joins the general grid to the registers: `fill` builds a cell on request and `menu` draws a
// row's menu, both capturing locals by reference, so they must not outlive this call. Clicks,
// picks and typed text come back in `out`, while the selection and the scroll request are settled
// in `editor`.
void register_table_rows(const std::string& table_id, std::span<const GridColumnView> columns,
                         std::span<const MapRegister> registers, AddressNotation notation, MapEditorState& editor,
                         const vantry::Palette& pal, vantry::RowLayer* layer, TableOut& out) {
  GridRowsInput in;
  // The child has no background of its own: the rows' ground is the window's.
  in.layer = layer;
  in.ground = pal[Role::window];
  in.id = table_id;
  in.columns = columns;
  in.row_count = registers.size();
  in.scroll_to = editor.scroll_to;
  in.selected = editor.selected;
  in.menu = [&](std::size_t row) { register_row_menu(row, out); };
  // The grid's column index is cast straight to MapColumn, so the column array must stay in the
  // order of that enum.
  in.fill = [&](GridCell& cell, std::size_t row, std::size_t column) {
    register_table_cell(cell, registers[row], static_cast<MapColumn>(column), notation);
  };
  GridRowsOut rows;
  grid_rows(in, editor.cell_edit, pal, rows);
  // A scroll request is good for one drawing; kept, it would pull the table back to that row on
  // every frame.
  editor.scroll_to.reset();
  // The selection is handed over in `in` and read back from it after the grid has run.
  editor.selected = in.selected;
  if (rows.clicked) out.clicked = rows.clicked;
  if (rows.picked) out.choice = {rows.picked->row, {rows.picked->column, rows.picked->option}};
  if (rows.typed) out.text = std::move(rows.typed);
}

// Draws the centred hint shown in place of the table, with a button that takes the same
// AddRegister path as the rest of the editor.
void empty_registers(MapEditorState& editor, NoticeSlot& notice, const vantry::Palette& pal) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The box leaves 16 points at each side, within 80 to 420: an area 600 wide gives min(568, 420)
  // = 420, and the box then starts (600 - 420) / 2 = 90 from the left.
  const float w = std::clamp(avail.x - 32, 80.0f, 420.0f);
  const float h = std::min(avail.y, 180.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 box{at.x + (avail.x - w) / 2, at.y + std::max((avail.y - h) / 2, 0.0f)};
  const vantry::Painter painter = vantry::Painter::window();
  vantry::kit_paint_glyph(painter, {box.x + w / 2, box.y + 14}, "\xEE\x96\x8A", 28, pal[Role::text_faint]);
  ImGui::SetCursorScreenPos({box.x, box.y + 36 + 8});
  // The wrap position is counted from the window's left edge, while `box` is in screen
  // coordinates, hence the subtraction.
  ImGui::PushTextWrapPos(box.x + w - ImGui::GetWindowPos().x);
  const vantry::Galley title = vantry::kit_layout_plain("No registers yet", vantry::kit_font(13), pal[Role::text]);
  ImGui::SetCursorScreenPos({box.x + (w - title.size.x) / 2, ImGui::GetCursorScreenPos().y});
  vantry::paint_galley(painter, ImGui::GetCursorScreenPos(), title);
  // The text is painted at a position of its own; the Dummy reserves its size in the layout, so
  // the next item starts below it. The cursor then returns to the line's start, which is why x is
  // set again for each item.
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
  // Centred in the box like the texts above it, by its own width.
  ImGui::SetCursorScreenPos({box.x + (w - vantry::kit_button_width(add)) / 2, ImGui::GetCursorScreenPos().y});
  if (vantry::kit_button(add).clicked) map_register_action(notice, editor, AddRegister{});
}

}  // namespace

void map_register_table_tab(ModbusViewContext& ctx, MapEditorState& editor, NoticeSlot& notice,
                            std::string_view longest, vantry::RowLayer* layer) {
  const vantry::Palette& pal = ctx.palette;
  // The list of connections using this map is rebuilt only when the shared version has moved on,
  // not on every frame.
  if (!editor.used_by || editor.used_by->version != ctx.shared.version)
    editor.used_by = UsedByCache{map_used_by(ctx.shared.connections, editor.file_name), ctx.shared.version};
  const auto& used_by = editor.used_by->entries;

  std::vector<RegisterPanelRow> rows;
  const MapRegister* selected = nullptr;
  // The selection is a plain index and may point past the end after registers were removed, so it
  // is checked before use. The pointer taken from it serves the side panel only; the actions
  // further down may change the vector it points into.
  if (editor.map && editor.selected && *editor.selected < editor.map->registers.size()) {
    selected = &editor.map->registers[*editor.selected];
    rows = register_panel_rows(*selected, ctx.notation);
  }
  vantry::InspectorHeader head;
  head.title = "Used by";
  head.second = used_by_subtitle(used_by.size());
  // The file name in the id keeps the panel state of different maps apart.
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
      vantry::kit_section_bar(selected->name, selected->label.empty() ? selected->name.view() : selected->label.view(), false);
      for (const auto& row : rows)
        vantry::kit_param_row(0, row.key, row.text, pal[register_panel_colour(row.key)], std::nullopt);
    }
    ImGui::Dummy({0, 16});
  });

  // Ctrl+D and Delete act on the selected register while nothing is being typed.
  if (editor.map && !editor.map->registers.empty() && editor.selected && !editor.cell_edit.row &&
      !ImGui::GetIO().WantTextInput) {
    auto& events = vantry::kit_events();
    // Ctrl+D excludes the deletion branch, so at most one of the two actions uses the selected
    // index in a frame.
    if (events.consume_key_press(GLFW_KEY_D, vantry::kModCtrl)) {
      map_register_action(notice, editor, DuplicateRegister{*editor.selected});
    } else {
      // Delete or Backspace with any modifiers but Ctrl.
      bool erase = false;
      // Takes the modifier constants as single bits: counting from 0 to their sum then visits each
      // combination once, and those containing Ctrl are skipped.
      for (int mods = 0; mods <= vantry::kModShift + vantry::kModCtrl + vantry::kModAlt + vantry::kModSuper; ++mods) {
        if ((mods & vantry::kModCtrl) != 0) continue;
        // Unlike ||, the |= makes the call even after an earlier hit, and however many presses
        // match, one deletion follows.
        erase |= events.consume_key_press(GLFW_KEY_DELETE, mods);
        erase |= events.consume_key_press(GLFW_KEY_BACKSPACE, mods);
      }
      if (erase) map_register_action(notice, editor, DeleteRegister{*editor.selected});
    }
  }
  // The side panel above is drawn even without a map; everything from here on needs one.
  if (!editor.map) return;
  auto& registers = editor.map->registers;
  // Tested after the keys, since a deletion just above may have removed the last register.
  if (registers.empty()) {
    empty_registers(editor, notice, pal);
    return;
  }

  // The address column fits the longest address.
  float address_width = 72;
  // A text 60.3 wide gives ceil(60.3 + 22) = 83, while one 30 wide stays at the minimum of 72. The
  // text must be measured in the font the address cells use, or the column would not fit it.
  if (!longest.empty())
    address_width = std::max(72.0f, std::ceil(vantry::kit_layout_plain(longest, vantry::monospace(12.5f),
                                                                        pal[Role::text]).size.x + 22));
  // An edit of a row that no longer exists is ended before the grid is given the edit state.
  if (editor.cell_edit.row && *editor.cell_edit.row >= registers.size()) editor.cell_edit.end();

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const auto columns = map_table_columns(address_width, avail.x);
  // The header's place is noted and reserved now but painted after the rows, because it needs the
  // sideways scroll that is known only inside the child.
  const ImVec2 band_at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({avail.x, header_height});
  TableOut out;
  const std::string table_id = "map-table" + editor.file_name;
  float scroll_x = 0;
  // The height is kept at 1 or more because ImGui reads a child height of zero or less as a
  // request to fill the remaining space.
  ImGui::BeginChild(table_id.c_str(), {avail.x, std::max(avail.y - header_height, 1.0f)}, false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  std::array<GridColumnView, map_column_count> views{};
  for (std::size_t c = 0; c < columns.size(); ++c) views[c] = GridColumnView{columns[c].width, columns[c].right_aligned};
  register_table_rows(table_id, views, registers, ctx.notation, editor, pal, layer, out);
  // GetScrollX answers for the current window, so it has to be read before EndChild.
  scroll_x = ImGui::GetScrollX();
  ImGui::EndChild();

  // The header follows the sideways scrolling.
  std::array<GridHeaderColumn, map_column_count> heads{};
  for (std::size_t c = 0; c < columns.size(); ++c) heads[c] = GridHeaderColumn{columns[c].title, columns[c].width, columns[c].right_aligned, {}};
  paint_grid_header(vantry::Painter::window(), ImRect(band_at, {band_at.x + avail.x, band_at.y + header_height}), scroll_x,
                    heads, pal);

  // What the table reported, in this order.
  if (out.clicked) editor.selected = out.clicked;
  if (out.choice) {
    const auto [row, pick] = *out.choice;
    const auto [column, option] = pick;
    const auto field = static_cast<MapColumn>(column);
    const auto choices = register_field_choices(field);
    if (row < registers.size() && option < choices.size()) {
      // The choice is applied to a copy: a refused value leaves the register as it was, and
      // picking the value it already has does not call touch().
      MapRegister changed = registers[row];
      if (apply_register_field(changed, field, choices[option], ctx.notation) && changed != registers[row]) {
        registers[row] = std::move(changed);
        editor.touch();
      }
    }
  }
  if (out.text && out.text->row < registers.size())
    commit_register_cell(notice, editor, out.text->row, static_cast<MapColumn>(out.text->column), out.text->text,
                         ctx.notation);
  // Runs last, since adding or removing a register shifts the row indices that the click, the
  // choice and the typed text refer to.
  if (out.action) map_register_action(notice, editor, *out.action);
}

}  // namespace mb::ui
