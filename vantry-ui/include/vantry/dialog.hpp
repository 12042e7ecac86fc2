#pragma once
// The modal dialog window every dialog of the program draws inline each frame.
#include <functional>
#include <optional>
#include <string>

#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace vantry {

struct DialogGlyph {
  std::string glyph;
  Color colour;
};

struct DialogSettings {
  std::string id;  // the toolkit's id of the window
  std::string title;
  // A styled title drawn in place of `title` (its wrap width is the header's).
  std::optional<TextJob> title_job;
  std::optional<DialogGlyph> glyph;
  float width = 448;
  bool footer_left_to_right = false;  // false: the footer's items stand at its right end
  // The body's 22-pt side margins taken from inside the 1-pt border rather than from the
  // window's edge, so the body is 46 pt narrower than the window instead of 44 (the connections
  // transfer dialog's window).
  bool margins_inside_border = false;
  // The bare form, with its height: the frame (backdrop, fill, border, radius, shadow) only,
  // its whole inside the caller's body, no header, margins or footer.
  std::optional<float> bare;
};

// What the closing rule of the dialogs reads.
struct ModalResponse {
  Response content;
  Response backdrop;
  bool topmost = false;
  bool popup_open = false;
  bool close_requested = false;  // something inside raised kit_dialog_request_close
};

// Draws the dialog: header (glyph, title, the "Close" button that sets close_clicked), the
// caller's body and footer. Footer items follow each other with ImGui::SameLine().
ModalResponse kit_dialog(const DialogSettings& settings, bool& close_clicked, const std::function<void()>& body,
                         const std::function<void()>& footer = {});
// Raised by content inside a dialog: the dialog's response reports a close request.
void kit_dialog_request_close();

// The one closing rule of every dialog: a click on the backdrop, a close request from the
// content, or else Escape while the dialog is the topmost modal and no popup is open. Escape
// is consumed only when it is what closes the dialog, so it closes one dialog at a time.
bool dialog_should_close(const ModalResponse& response);

// The frame geometry (pure): left and right edges on 1/32 pt for a usable width.
struct DialogEdges {
  float left = 0, right = 0;
};
DialogEdges dialog_edges(float usable_width, float setting);

}  // namespace vantry
