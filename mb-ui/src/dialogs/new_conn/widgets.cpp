// The connection form's field widgets.
#include "dialogs/new_conn/widgets.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "dialogs/transfer/transfer_view.hpp"
#include "vantry/buttons.hpp"
#include "vantry/popups.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace mb::ui::form {

using vantry::Role;

// Draws the connection form's captions, text fields, section headings and callout boxes straight
// into the current ImGui window. Headings and callouts measure their wrapped text first, because
// the space they need depends on it, and then paint and claim that space. A callout paints its own
// frame and texts, lends the cursor to copy_command_row for the command, and reserves its whole
// area last. Nothing is kept between frames here: the edited text and the notice belong to the
// caller.
void field_label(std::string_view text) { row_label(text, vantry::kit_font_medium(12), vantry::kit_theme()[Role::text]); }

vantry::Response form_text_field(std::string& text, std::string_view hint, bool monospace, const std::string* message,
                                 bool password) {
  const float width = ImGui::GetContentRegionAvail().x;
  vantry::Response r = vantry::kit_text_field(text, hint, monospace, width, password, message != nullptr);
  // Null alone means no fault; an empty message still draws a note. The response returned is the
  // field's own, taken before the note is drawn.
  if (message) vantry::field_note(vantry::icon_glyph("alert-circle").view(), *message, vantry::kit_theme()[Role::danger]);
  return r;
}

void section_heading_row(std::string_view title, std::optional<std::string_view> note) {
  const vantry::Palette pal = vantry::kit_theme();
  // The note follows the title as wide as the title is, or stands on the next line when the
  // column is too narrow for both: never cut at the edge.
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // A line is always 17.4 high (1.45 × 12), whatever the laid out text measures; both texts are
  // centred in such a line.
  const float line = 1.45f * 12;
  const vantry::Galley heading = vantry::kit_layout_text(title, vantry::kit_font(12), pal[Role::text_muted], avail);
  std::optional<vantry::Galley> aside;
  ImVec2 aside_at{0, 0};
  float height = line;
  if (note) {
    aside = vantry::kit_layout_text(*note, vantry::proportional(12), pal[Role::text_faint], avail);
    // With 200 available, a title of 90 and a note of 100 need 196 and share the line. A note of
    // 110 needs 206, so it starts at the left of a second line and the row becomes 34.8 high.
    if (heading.size.x + 6 + aside->size.x <= avail) {
      aside_at.x = heading.size.x + 6;
    } else {
      aside_at.y = line;
      height = 2 * line;
    }
  }
  // The space is claimed only now that the height is known, and both texts are placed from the
  // rectangle that comes back.
  const vantry::Response r = vantry::kit_allocate({avail, height}, ImGui::GetID("##heading"), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  vantry::paint_galley(p, {r.rect.Min.x, std::round(r.rect.Min.y + (line - heading.size.y) / 2)}, heading);
  if (aside) {
    vantry::paint_galley(
        p, {r.rect.Min.x + aside_at.x, std::round(r.rect.Min.y + aside_at.y + (line - aside->size.y) / 2)}, *aside);
  }
}

void section_heading(std::string_view title, std::optional<std::string_view> note) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  section_heading_row(title, note);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 6);
}

namespace {

// The command in its box (click to copy) and the Copy button; true when either was clicked.
bool copy_command_row(const vantry::Palette& pal, const std::string& command, float width) {
  const vantry::Painter p = vantry::Painter::window();
  // The 74 covers the 6 pt gap and 68 for the button. The floor of 16 keeps the text width further
  // down, box_width - 16, from going below zero in a narrow column.
  const float box_width = std::max(width - 74, 16.0f);
  const ImVec2 row = ImGui::GetCursorScreenPos();
  // The button comes first, so a frame whose click it took shows no tooltip of the box.
  ImGui::SetCursorScreenPos({row.x + box_width + 6, row.y});
  vantry::KitButton copy;
  copy.label = "Copy";
  copy.glyph = std::string(vantry::icon_glyph("copy").view());
  copy.kind = vantry::ButtonKind::quiet;
  copy.small = true;
  const vantry::Response button = vantry::kit_button(copy);
  // Back to the start of the row: the box is submitted second but stands to the left of the
  // button.
  ImGui::SetCursorScreenPos(row);
  const vantry::Response box = vantry::kit_allocate({box_width, 26}, ImGui::GetID("##command"), vantry::Sense::click);
  if (box.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  p.fill_rect(box.rect.Min, box.rect.Max, 4, pal[Role::input]);
  p.stroke_rect_inside(box.rect.Min, box.rect.Max, 4, 1, pal[Role::separator]);
  const vantry::Galley g = vantry::kit_layout_text(command, vantry::monospace(12), pal[Role::text], box_width - 16);
  vantry::paint_galley(p, {box.rect.Min.x + 8, std::round(box.rect.GetCenter().y - g.size.y / 2)}, g);
  if (!button.clicked) vantry::kit_hover_tooltip(box, "Click to copy");
  return button.clicked || box.clicked;
}

}  // namespace

void callout(std::string_view glyph, std::string_view title, std::string_view body,
             const std::optional<std::string>& command, const std::optional<std::string>& footnote, bool danger,
             std::optional<korv::request::Notice>& notice) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Painter p = vantry::Painter::window();
  const vantry::Color fill = danger ? vantry::kit_color_mix(pal[Role::danger], 0.09f, pal[Role::window])
                                    : vantry::kit_color_mix(vantry::rgb(0x3574F0), 0.06f, pal[Role::window]);
  const vantry::Color border =
      danger ? vantry::kit_color_mix(pal[Role::danger], 0.35f, pal[Role::separator]) : pal[Role::separator];
  const vantry::Color icon = danger ? pal[Role::danger] : vantry::rgb(pal.dark() ? 0x6B9BFA : 0x2A63D6);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Inside the 12-pt side margins: the icon's 16-pt area, 9 pt, then the column.
  const float column_x = top.x + 12 + 16 + 9;
  // The right side gives up 25 more than the margin, so the column is centred in the box: at a
  // width of 400 it is 326 wide, starts 37 in and ends 37 before the right edge.
  const float column = std::max(width - 24 - 16 - 9 - 25, 1.0f);
  const vantry::Galley heading = vantry::kit_layout_wrapped(title, vantry::kit_font_medium(13), pal[Role::text], column);
  const vantry::Galley text =
      vantry::kit_layout(vantry::note_text_job(body, 12, pal[Role::text_muted], pal[Role::text_muted], column));
  std::optional<vantry::Galley> foot;
  if (footnote)
    foot = vantry::kit_layout(vantry::note_text_job(*footnote, 12, pal[Role::text_faint], pal[Role::text_muted], column));
  const float command_top = heading.size.y + 5 + text.size.y + 5;
  // Each optional part brings its own gap of 5. With a heading of 18, a body of 30, a command and
  // a footnote of 15, the sum is 53 + 31 + 20 = 104 and the box is 122 high. These sums must stay
  // in step with the y steps of the painting below.
  float inner = heading.size.y + 5 + text.size.y;
  if (command) inner += 5 + 26;
  if (foot) inner += 5 + foot->size.y;
  // The floor of 18 leaves room for the 16-pt icon, whose centre is painted 18 below the top, even
  // when the texts are shorter.
  const float height = 9 + std::max(inner, 18.0f) + 9;
  // The fill goes in first: what is added to the draw list later lies over it.
  p.fill_rect(top, {top.x + width, top.y + height}, 6, fill);
  p.stroke_rect_inside(top, {top.x + width, top.y + height}, 6, 1, border);
  vantry::kit_paint_glyph(p, {top.x + 12 + 8, top.y + 9 + 9}, glyph, 16, icon);
  float y = top.y + 9;
  vantry::paint_galley(p, {column_x, y}, heading);
  y += heading.size.y + 5;
  vantry::paint_galley(p, {column_x, y}, text);
  y += text.size.y + 5;
  if (command) {
    ImGui::SetCursorScreenPos({column_x, top.y + 9 + command_top});
    // The notice is written only on a click, so one the caller already holds survives the other
    // frames.
    if (copy_command_row(pal, *command, column)) {
      ImGui::SetClipboardText(command->c_str());
      notice = korv::request::Notice{"Copied", *command, std::string(vantry::icon_glyph("copy").view()),
                                     korv::ToastKind::by_glyph};
    }
    y += 26 + 5;
  }
  if (foot) vantry::paint_galley(p, {column_x, y}, *foot);
  // The command row has moved the cursor into the box. Going back to the top and submitting one
  // item of the full size makes the next widget start below the box, whichever optional parts were
  // drawn.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({width, height});
}

}  // namespace mb::ui::form
