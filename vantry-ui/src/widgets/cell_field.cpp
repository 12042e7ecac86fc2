/*
 * Shows a single text value in a fixed-size box, either as plain right-aligned text or as an
 * editor that changes the caller's string. Both paths take their text colour from cell_field_look,
 * and the outline appears only on an editable field that is hovered or focused.
 */
#include "vantry/cell_field.hpp"

#include <algorithm>

#include "backend/kit_context.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "widgets/editor.hpp"

namespace vantry {
namespace {

// The room between the box's sides and its text.
constexpr float kPad = 4;

}  // namespace

CellFieldLook cell_field_look(bool editable, bool hovered, bool focused) {
  CellFieldLook look;
  look.text = editable ? Role::value2 : Role::text_muted;
  look.outline = editable && (hovered || focused);
  return look;
}

Response kit_cell_field(std::string& text, const CellField& field) {
  const Palette pal = kit_theme();
  // Read before kit_allocate or ItemSize, since laying out an item moves the cursor and the box
  // must start where it stood.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, {at.x + field.width, at.y + field.height});
  if (!field.editable) {
    Response r = kit_allocate({field.width, field.height}, ImGui::GetID("##cell-field"), Sense::hover);
    const Galley g = kit_layout_plain(text, field.font, pal[cell_field_look(false, false, false).text]);
    // The text ends kPad short of the right side: in a box 80 wide, a 30 wide text starts at 46.
    paint_galley(Painter::window(), {box.Max.x - kPad - g.size.x, box.GetCenter().y - g.size.y / 2}, g);
    return r;
  }
  ImGui::ItemSize(box.GetSize());
  detail::EditorSpec spec{field.font, ""};
  spec.right_align = true;
  spec.right_while_editing = true;
  spec.text = cell_field_look(true, false, false).text;
  spec.pad = kPad;
  Response r = detail::place_editor(text, spec, box, "##cell-field");
  if (cell_field_look(true, r.hovered, r.focused).outline) {
    Painter::window().stroke_rect_inside(box.Min, box.Max, 3, 1, pal[Role::border]);
    detail::record_marker(r.id, "outline", box);
  }
  r.rect = box;
  return r;
}

}  // namespace vantry
