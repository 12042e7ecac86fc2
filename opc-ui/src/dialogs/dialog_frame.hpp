#pragma once
// The frame every OPC UA dialog shares: its settings from an id, a title, a glyph, its colour
// and a width, and the usual footer of "Cancel" and one primary button.
#include <functional>
#include <string>
#include <string_view>

#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

inline constexpr float default_dialog_width = 448;

vantry::DialogSettings dialog_frame_settings(std::string id, std::string title, std::string_view glyph,
                                         vantry::Color glyph_colour, float width = default_dialog_width);

struct FooterClicks {
  bool primary = false;
  bool cancel = false;
};
// From the right end: the primary button, then a quiet "Cancel".
FooterClicks primary_and_cancel(const vantry::KitButton& primary, bool cancel_enabled = true);

// Enter (either key) was pressed this frame: with a field that lost focus, a submission.
bool enter_pressed();

// A box as wide as the available width, filled with `fill` and rounded 6, with the content
// drawn inside the margins; the content is given its inner width.
void framed_panel(const std::function<void(float)>& content, float margin_x, float margin_y, vantry::Color fill);

// A button of the footer, 14-point text.
vantry::KitButton footer_button(std::string label, vantry::ButtonKind kind, bool enabled = true);

}  // namespace opc::ui
