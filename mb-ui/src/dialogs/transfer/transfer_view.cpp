#include "mb/ui/transfer_view.hpp"

#include <algorithm>

#include <imgui.h>

#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

constexpr float line_height = 17.4f;

float available_width() { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

}  // namespace

vantry::Response row_label(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const float height = 1.45f * font.size;
  const std::string key = std::string(text) + "##row-label";
  vantry::Response r = vantry::kit_allocate({g.size.x, height}, ImGui::GetID(key.c_str()), vantry::Sense::hover);
  vantry::kit_record_role("label");
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + (height - g.size.y) / 2}, g);
  vantry::kit_record_role({});
  return r;
}

vantry::Response icon_text_line(std::string_view glyph, std::string_view text, vantry::Color colour) {
  const float avail = available_width();
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), avail - 20));
  const std::string key = std::string(text) + "##icon-line";
  vantry::Response r =
      vantry::kit_allocate({14 + 6 + g.size.x, line_height}, ImGui::GetID(key.c_str()), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 7, cy}, glyph, 14, colour);
  vantry::paint_galley(p, {r.rect.Min.x + 20, cy - g.size.y / 2}, g);
  return r;
}

void bullet_lines(std::span<const std::string> texts, vantry::Color colour) {
  const vantry::Painter p = vantry::Painter::window();
  int index = 0;
  for (const std::string& text : texts) {
    const float avail = available_width();
    vantry::TextJob job;
    job.add(text, vantry::proportional(12), colour);
    job.wrap_width = std::max(avail - 20, 1.0f);
    const auto c = vantry::kit_layout_in_line_height(std::move(job), line_height);
    const float height = std::max(c.galley.size.y, line_height);
    vantry::Response r = vantry::kit_allocate({avail, height}, vantry::kit_id("bullet", index++), vantry::Sense::hover);
    p.circle({r.rect.Min.x + 20 - 9, r.rect.Min.y + line_height / 2}, 2.5f, colour);
    vantry::paint_galley(p, {r.rect.Min.x + 20, r.rect.Min.y + c.top_offset}, c.galley);
  }
}

float status_badge(ImVec2 pos, std::string_view text, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, vantry::proportional(10.5f), colour);
  const float width = g.size.x + 12;
  const vantry::Painter p = vantry::Painter::window();
  p.fill_rect(pos, {pos.x + width, pos.y + 16}, 4, vantry::kit_color_scale(colour, 0.12f));
  vantry::kit_record_role("badge");
  vantry::paint_galley(p, {pos.x + 6, pos.y + (16 - g.size.y) / 2}, g);
  vantry::kit_record_role({});
  return width;
}

}  // namespace mb::ui
