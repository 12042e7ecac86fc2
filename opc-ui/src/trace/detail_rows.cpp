/*
 * Draws the small immediate-mode pieces shared by the trace views. The row functions follow one
 * pattern: lay the text out for the available width, derive the height from it, reserve that area
 * with kit_allocate, then paint at the rectangle it returns. The callout is split into layout,
 * height and paint, which callout_row chains in that order and other callers can combine
 * themselves.
 */
#include "trace/detail_rows.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "views/common/status_note.hpp"
#include "vantry/field_list.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

using vantry::Role;

std::string opc_hex_text(std::span<const std::uint8_t> bytes) { return vantry::hex_text(bytes); }

// The value column starts 80 px in and leaves 12 px on the right, hence the 92 taken off the wrap
// width; the floor of 40 keeps a very narrow panel from wrapping at zero or less. A value 13 px
// tall gives the minimum row of 23, one 40 px tall gives 48.
void detail_row(std::string_view key, std::string_view value, bool monospace, vantry::Palette theme) {
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Galley v = vantry::kit_layout_wrapped(
      value, monospace ? vantry::monospace(12) : vantry::proportional(12), theme[Role::text], std::max(40.0f, width - 92));
  const vantry::Galley k = vantry::kit_layout_plain(key, vantry::proportional(11), theme[Role::text_muted]);
  const float height = std::max(23.0f, v.size.y + 8);
  const vantry::Response row =
      vantry::kit_allocate({width, height}, ImGui::GetID(key.data(), key.data() + key.size()), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(row.rect.Min.x, row.rect.Max.x, vantry::snap_pixel_centre(row.rect.Min.y), theme[Role::band]);
  // Centres the key in a 14 px band at the top, so it stays beside the value's first line when the
  // value wraps.
  vantry::paint_galley(painter, {row.rect.Min.x + 12, row.rect.Min.y + 4 + (14 - k.size.y) / 2}, k);
  vantry::paint_galley(painter, {row.rect.Min.x + 80, row.rect.Min.y + 4}, v);
}

void hint_line(std::string_view glyph, std::string_view text, bool danger, vantry::Palette theme) {
  const vantry::Color colour = danger ? theme[Role::danger] : theme[Role::text_faint];
  const float width = ImGui::GetContentRegionAvail().x;
  const float inner = width - 24;
  // Besides the two 12 px margins this takes off the glyph (12), the gap (6) and 4 px of slack: a
  // 300 px panel wraps the text at 254.
  const vantry::Galley t =
      vantry::kit_layout_wrapped(text, vantry::proportional(11), colour, std::max(40.0f, inner - 12 - 6 - 4));
  const float height = std::max(14.0f, t.size.y) + 12;
  const vantry::Response area = vantry::kit_allocate({width, height}, ImGui::GetID(text.data(), text.data() + text.size()),
                                                     vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  const ImVec2 origin{area.rect.Min.x + 12, area.rect.Min.y + 6};
  vantry::kit_paint_glyph(painter, {origin.x + 6, origin.y + 7}, glyph, 12, colour);
  vantry::paint_galley(painter, {origin.x + 18, origin.y}, t);
}

namespace {

}  // namespace

// The 22 px taken off are the 14 px glyph and an 8 px gap, matching the x offset at which
// paint_callout puts the text; change both together.
vantry::Galley callout_text(float width, std::string_view title, std::string_view body, vantry::Palette theme) {
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::kit_font_medium(12), theme[Role::text]);
  job.add(body, vantry::proportional(12), theme[Role::text_muted], title.empty() ? 0.0f : 4.0f);
  job.wrap_width = std::max(40.0f, width - 14 - 8);
  return vantry::kit_layout(std::move(job));
}

// At least the glyph's 14 px, so that the icon fits beside a shorter text.
float callout_height(const vantry::Galley& text) { return std::max(14.0f, text.size.y); }

void paint_callout(ImVec2 origin, korv::Severity severity, vantry::Color icon_colour, const vantry::Galley& text) {
  const vantry::Painter painter = vantry::Painter::window();
  vantry::kit_paint_glyph(painter, {origin.x + 7, origin.y + 7}, vantry::severity_glyph(severity).view(), 14, icon_colour);
  vantry::paint_galley(painter, {origin.x + 22, origin.y}, text);
}

void callout_row(korv::Severity severity, vantry::Color icon_colour, std::string_view title, std::string_view body,
                 vantry::Palette theme) {
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Galley text = callout_text(width, title, body, theme);
  const vantry::Response area =
      vantry::kit_allocate({width, callout_height(text)}, ImGui::GetID("callout-row"), vantry::Sense::hover);
  paint_callout(area.rect.Min, severity, icon_colour, text);
}

void error_box(std::string_view title, std::string_view body, vantry::Palette theme) {
  status_note(ImGui::GetContentRegionAvail().x, korv::Severity::error, theme[Role::danger], title, body, theme);
}

void byte_class_legend(vantry::Palette theme) {
  struct Word {
    const char* text;
    Role role;
  };
  static constexpr Word words[] = {{"header", Role::value4},
                                   {"sequence", Role::purple},
                                   {"TypeId", Role::value3},
                                   {"time", Role::value2},
                                   {"status", Role::success}};
  vantry::TextJob job;
  for (std::size_t i = 0; i < std::size(words); ++i) {
    // The gap goes before a word, so the first one starts flush with the left margin.
    job.add(words[i].text, vantry::proportional(10.5f), theme[words[i].role], i == 0 ? 0.0f : 10.0f);
  }
  const vantry::Galley line = vantry::kit_layout(std::move(job));
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Response area =
      vantry::kit_allocate({width, line.size.y + 2}, ImGui::GetID("byte-class-legend"), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), {area.rect.Min.x + 12, area.rect.Min.y}, line);
}

// The colour indices skip 2: class 1 stays 1, class 2 becomes 3 and class 5 becomes 6. A class of
// 6 or more falls back to colour 0 instead of reading past the table.
std::uint8_t byte_class_colour(std::uint8_t byte_class) {
  static constexpr std::uint8_t map[] = {0, 1, 3, 4, 5, 6};
  return byte_class < std::size(map) ? map[byte_class] : 0;
}

}  // namespace opc::ui
