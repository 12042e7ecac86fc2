#pragma once
// Text inputs around ImGui's single-line editor, with the kit's own field frame.
#include <string>
#include <functional>
#include <optional>
#include <string_view>

#include "vantry/paint.hpp"
#include "vantry/response.hpp"

namespace vantry {

// A reserved place in the draw list, filled after the editor has run.
struct PaintSlot {
  ImDrawList* list = nullptr;
  int index = -1;
};
PaintSlot kit_reserve_paint_slot();

// The focused field's halo is the accent colour at 30 % (the danger colour at 25 % when the
// field is invalid); `halo` puts both at one opacity of the caller's.
void kit_paint_field_frame(PaintSlot slot, ImRect rect, Palette pal, bool focused, bool invalid,
                           std::optional<float> halo = std::nullopt);
// The outline of the field frame, drawn after the editor.
void kit_paint_field_outline(ImRect rect, Palette pal, bool focused, bool invalid);

Response kit_text_field(std::string& text, std::string_view hint, bool monospace, float width, bool password = false,
                        bool invalid = false);
// A text field's size: its height, and the room between its left and right edges and its text.
struct TextFieldSize {
  float height = 32;
  float inset = 10;
  // The not-edited look: faint text on the window colour mixed half with the panel's.
  bool not_edited = false;
  // The focus halo's opacity, for the accent and the danger colour alike; absent: the kit's own.
  std::optional<float> halo = std::nullopt;
};
// The text field in another size than the form's 32 pt (a grid row's 24 pt, a compact row's 28).
Response kit_text_field(std::string& text, std::string_view hint, bool monospace, float width, bool password,
                        bool invalid, TextFieldSize size);
// Keeps a single-line field the keyboard's target after Enter ended its editing: `field` is
// what the field answered in this frame, and it is made active again in the same frame, its
// text, cursor, selection and undo kept, so the keys typed right after Enter reach it with no
// frame between them. For a form that refused what Enter submitted and stays open; a field that
// did not give up the keyboard in this frame, or one another item took it from, is left alone.
void kit_keep_editing(const Response& field);
Response kit_lookup_field(std::string& text, std::string_view hint, float width);
Response kit_search_box(std::string& text, std::string_view hint);
// A multi-line text field across the available width, `rows` lines high, that shows `hint` in
// the faint colour while the text is empty (ImGui's multi-line editor has no hint of its own).
// Enter inserts a line break.
Response kit_text_area(std::string& text, std::string_view hint, bool monospace, int rows);
Response kit_form_row(std::string_view caption, std::string& text, float width, bool right_align);

// Confirmation by typing a name (trimmed of Unicode white space, compared byte for byte). A
// blank entry never confirms.
bool confirm_typed_name(std::string_view typed, std::string_view name_to_type);
struct ConfirmResult {
  bool confirmed = false;
  Response response;
};
ConfirmResult kit_confirm_by_typing(Color badge_color, std::string_view badge_text, std::string_view subject,
                                    std::string_view reason, std::string_view name_to_type, std::string& typed);

}  // namespace vantry
