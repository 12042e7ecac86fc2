/*
 * Turns an import row into the label, tick and status it shows, then draws them as a checkbox with
 * the status text beside it.
 */
#include "frame/transfer/import_row_cell.hpp"

#include <imgui.h>

#include "korv/protocol_name.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"

namespace korvel {

ImportRowCell import_row_cell(const ImportRow& row, bool selected) {
  ImportRowCell cell;
  cell.enabled = importable(row);
  // An index of a row with an error never shows as ticked, even if the caller passes it as
  // selected.
  cell.ticked = selected && cell.enabled;
  if (!cell.enabled) {
    cell.label = "Can't import";
    cell.status = "can't import";
    cell.status_role = vantry::Role::danger;
    return cell;
  }
  cell.label = std::string(korv::protocol_short_name(row.kind)) + " \xC2\xB7 " + row.name;
  // Comes before the note, so a row with both says "already saved"; `import_row_note` still gives
  // the note for the line below.
  if (row.already_saved) {
    cell.status = "already saved";
    cell.status_role = vantry::Role::text_faint;
  } else if (row.note) {
    cell.status = "needs attention";
    cell.status_role = vantry::Role::warning;
  }
  return cell;
}

bool import_row_cell_draw(std::size_t index, const ImportRow& row, bool selected) {
  const ImportRowCell cell = import_row_cell(row, selected);
  ImGui::PushID(static_cast<int>(index));
  bool ticked = cell.ticked;
  const vantry::Response r = vantry::kit_checkbox(ticked, cell.label, vantry::proportional(12), false, 20, cell.enabled);
  ImGui::PopID();
  if (!cell.status.empty()) {
    ImGui::SameLine(0, 8);
    const vantry::FontId font = vantry::proportional(11);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The huge maximum width and the wrap width of 0 measure the status as one unwrapped line.
    const ImVec2 size = vantry::kit_im_font(font)->CalcTextSizeA(font.size, 1e9f, 0, cell.status.c_str());
    vantry::Painter::window().text(ImVec2(at.x, at.y + (20 - size.y) * 0.5f), font,
                                   vantry::kit_theme()[cell.status_role], cell.status);
    // Painting does not move ImGui's cursor, so this item takes up the space of the status text.
    ImGui::Dummy(ImVec2(size.x, 20));
  }
  return cell.enabled && r.clicked;
}

}  // namespace korvel
