// Strips, the status note and the banner band of the OPC UA pages.
#include "views/common/page_strips.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/banner_layout.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/severity.hpp"
#include "vantry/sides.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

using vantry::Role;

// Opens a borderless child window across the available width. strip_end must follow whatever this
// returns, since the child and two style variables stay open; the result only says whether the
// content is worth drawing.
bool strip_begin(const char* id, float height, std::optional<vantry::Color> fill) {
  const vantry::Palette theme = vantry::kit_theme();
  // Origin and width are read before BeginChild, after which the cursor and the available region
  // are the child's.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const bool open = ImGui::BeginChild(id, {width, height}, false,
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                          ImGuiWindowFlags_NoBackground);
  const vantry::Painter painter = vantry::Painter::window();
  // Fill and bottom line come before the caller's content, so that content is drawn over them.
  if (fill) painter.fill_rect(origin, {origin.x + width, origin.y + height}, 0, *fill);
  painter.hline(origin.x, origin.x + width, origin.y + height - 0.5f, theme[Role::separator]);
  return open;
}

void strip_end() {
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}

// Centres an item of the given height above the strip's 1 pt bottom line, on a whole point: height
// 14 in a strip of 40 gives y 12.
void strip_place(float x, float height, float strip) {
  ImGui::SetCursorPos({x, std::floor((strip - 1 - height) / 2)});
}

namespace {

// The title and the body as two galleys: the body after the title when 120 pt remain beside
// it, else under it; `size` is the block they take together.
struct NoteLayout {
  vantry::Galley title, body;
  ImVec2 body_at{0, 0};
  ImVec2 size{0, 0};
};
// Only measures and draws nothing. status_banner calls it for the height and status_note calls it
// again to paint, so both must pass the same width for the text to fit.
NoteLayout note_layout(std::string_view title, std::string_view body, float width) {
  const vantry::Palette theme = vantry::kit_theme();
  NoteLayout n;
  // Room left beside the 14 pt glyph and its 8 pt gap.
  const float room = std::max(1.0f, width - 14 - 8);
  if (!title.empty()) n.title = vantry::kit_layout_plain(title, vantry::kit_font_medium(12), theme[Role::text]);
  const float beside = title.empty() ? room : room - n.title.size.x - 4;
  // At width 300 the room is 278: a 90 pt title leaves 184 and the body goes beside it, while a
  // 170 pt title leaves 104 and the body goes under it with the full room.
  if (beside >= 120) {
    n.body = vantry::kit_layout_wrapped(body, vantry::proportional(12), theme[Role::text_muted], beside);
    n.body_at = {title.empty() ? 0.0f : n.title.size.x + 4, 0};
    n.size = {n.body_at.x + n.body.size.x, std::max(n.title.size.y, n.body.size.y)};
  } else {
    n.body = vantry::kit_layout_wrapped(body, vantry::proportional(12), theme[Role::text_muted], room);
    n.body_at = {0, n.title.size.y};
    n.size = {std::max(n.title.size.x, n.body.size.x), n.title.size.y + n.body.size.y};
  }
  return n;
}
}  // namespace

void status_note(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view body, float width) {
  const NoteLayout text = note_layout(title, body, width);
  // A single short line still gets the glyph's full 14 pt.
  const float height = std::max(14.0f, text.size.y);
  const vantry::Response area =
      vantry::kit_allocate({width, height}, ImGui::GetID("status-note"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  const ImVec2 square{area.rect.Min.x + 7, area.rect.Min.y + 7};
  const vantry::IconText glyph = vantry::severity_glyph(severity);
  if (ImGui::IsRectVisible(area.rect.Min, {area.rect.Min.x + 14, area.rect.Min.y + 14}))
    vantry::kit_paint_glyph(painter, square, glyph.view(), 14, colour);
  const ImVec2 at{area.rect.Min.x + 14 + 8, area.rect.Min.y};
  if (!title.empty()) vantry::paint_galley(painter, at, text.title);
  vantry::paint_galley(painter, {at.x + text.body_at.x, at.y + text.body_at.y}, text.body);
}

void status_banner(const char* id, korv::Severity severity, vantry::Color colour, std::string_view title,
                   std::string_view body) {
  const vantry::Palette theme = vantry::kit_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  // The kit's banner rule: two sides from 480 pt of available width on; the right side is
  // empty, so the note takes the whole content either way.
  const vantry::BannerLayout layout = vantry::banner_layout(width);
  const bool two_sided = layout.two_sided;
  const float body_width = layout.note;
  // Adds 4 pt above and below the note and 1 pt for the strip's line: a 14 pt note gives 28 + 9 =
  // 37. The height has to be known before the strip opens.
  const float height = std::max(28.0f, note_layout(title, body, body_width).size.y) + 8 + 1;
  if (strip_begin(id, height, vantry::kit_color_mix(colour, 0.09f, theme[Role::window]))) {
    ImGui::SetCursorPos({12, 4});
    status_note(severity, colour, title, body, body_width);
    if (two_sided) {
      const ImVec2 origin = ImGui::GetWindowPos();
      // Ends 5 pt above the strip's bottom, which keeps clear of the 4 pt margin and the line.
      vantry::sides_plain_side(ImRect({origin.x + 12 + body_width, origin.y + 4}, {origin.x + width - 8, origin.y + height - 5}),
                               "banner-side");
    }
  }
  // Outside the if, because the strip must be closed even when its content was skipped.
  strip_end();
}

// A wrap of zero or less means no wrapping. The ID comes from the text, so equal labels in one ID
// scope share it.
void text_label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap) {
  const vantry::Galley g = wrap > 0 ? vantry::kit_layout_wrapped(text, font, colour, wrap)
                                    : vantry::kit_layout_plain(text, font, colour);
  const vantry::Response r = vantry::kit_allocate(g.size, ImGui::GetID(text.data(), text.data() + text.size()),
                                                  vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
}

// Ignores key repeat, so a held key counts once, and refuses the key while a modifier such as Ctrl
// or Shift is down.
bool plain_key_pressed(int imgui_key) {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(imgui_key), false) && ImGui::GetIO().KeyMods == 0;
}

bool text_input_active() { return ImGui::GetIO().WantTextInput; }

}  // namespace opc::ui::views
