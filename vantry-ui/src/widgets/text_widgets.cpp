#include <algorithm>
#include <cmath>
#include <numbers>

#include "vantry/glyph_of.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

bool kit_paragraph(std::string_view text, FontId font, Color color) {
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  TextJob job;
  job.add(text, font, color);
  job.wrap_width = avail;
  auto c = kit_layout_in_line_height(std::move(job), 1.45f * font.size);
  Response r = kit_allocate({avail, c.galley.size.y}, ImGui::GetID("##paragraph"), Sense::hover);
  paint_galley(Painter::window(), {r.rect.Min.x, r.rect.Min.y + c.top_offset}, c.galley);
  return r.hovered;
}

bool kit_caption_line(std::string_view text) {
  Galley g = kit_layout_plain(text, proportional(12), kit_theme()[Role::text_faint]);
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  Response r = kit_allocate({avail, g.size.y + 20}, ImGui::GetID("##caption"), Sense::hover);
  paint_galley(Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y + 10}, g);
  return r.hovered;
}

void kit_paint_glyph(const Painter& painter, ImVec2 centre, std::string_view glyph_or_name, float size, Color color) {
  // A glyph is one character on one row: painted as its layout would be, without one.
  const IconText found = kit_glyph_of(glyph_or_name);
  const std::string_view glyph = found.view();
  if (glyph.empty()) return;
  const FontId font = kit_font_icons(size);
  if (const auto line = kit_plain_line(glyph, font, INFINITY)) {
    paint_plain_line(painter, {centre.x - line->width / 2, centre.y - line->height / 2}, *line, glyph, font, color);
    return;
  }
  Galley g = kit_layout_plain(glyph, font, color);
  paint_galley(painter, {centre.x - g.size.x / 2, centre.y - g.size.y / 2}, g);
}

void kit_paint_glyph_turned(const Painter& painter, ImVec2 centre, std::string_view glyph, float size, Color color,
                            float radians) {
  ImDrawList* list = painter.list();
  const int first = list->VtxBuffer.Size;
  kit_paint_glyph(painter, centre, glyph, size, color);
  const float s = std::sin(radians), c = std::cos(radians);
  for (int i = first; i < list->VtxBuffer.Size; ++i) {
    ImVec2& v = list->VtxBuffer[i].pos;
    const ImVec2 d{v.x - centre.x, v.y - centre.y};
    v = {centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
  }
}

float kit_turn_angle(double seconds) {
  const double turn = std::fmod(seconds, 1.0);
  return static_cast<float>(2 * std::numbers::pi * (turn < 0 ? turn + 1 : turn));
}

}  // namespace vantry
