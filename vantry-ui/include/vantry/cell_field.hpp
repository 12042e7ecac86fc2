#pragma once
// The value cell: a bare editor box in a table row, its text right-aligned in the value colour,
// outlined only while the pointer is over it or it holds the keyboard focus.
#include <string>

#include "vantry/kit_fonts.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry {

struct CellField {
  float width = 64, height = 20;
  FontId font = monospace(12);
  // False: the text is shown in the muted colour and takes no edits (a value something else fills).
  bool editable = true;
};

// What the cell shows in a state: its text's colour and whether the outline is drawn.
struct CellFieldLook {
  Role text = Role::value2;
  bool outline = false;
};
CellFieldLook cell_field_look(bool editable, bool hovered, bool focused);

// The cell at the cursor, `field.width` × `field.height`; the response is the editor's (or
// the box's, when not editable), with its rectangle the box.
Response kit_cell_field(std::string& text, const CellField& field);

}  // namespace vantry
