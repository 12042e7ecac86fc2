#include "views/common/empty_state.hpp"

#include <algorithm>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

EmptyStateArea take_empty_state_area(const char* id) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail.x = std::max(avail.x, 0.0f);
  avail.y = std::max(avail.y, 0.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  vantry::kit_allocate(avail, ImGui::GetID(id), vantry::Sense::hover);
  return {origin, avail};
}

void empty_state_text(std::string_view glyph, std::string_view title, std::string_view body) {
  const vantry::Palette pal = vantry::kit_theme();
  const auto [origin, avail] = take_empty_state_area("##mb-empty-state");
  const float width = std::clamp(avail.x - 32, 80.0f, 420.0f);
  const auto centred = [&](std::string_view text, vantry::FontId font, vantry::Color colour) {
    vantry::TextJob job;
    job.add(text, font, colour);
    job.wrap_width = width;
    job.halign = 0.5f;
    return vantry::kit_layout(std::move(job));
  };
  const vantry::Galley t = centred(title, vantry::proportional(13), pal[vantry::Role::text]);
  const vantry::Galley b = centred(body, vantry::proportional(12), pal[vantry::Role::text_muted]);
  const float h = t.size.y + b.size.y + 8;
  const float cx = origin.x + avail.x / 2;
  const float cy = origin.y + avail.y / 2;
  const vantry::Painter p = vantry::Painter::window();
  float title_top = 0;
  if (avail.y >= h + 52) {
    // Room for the icon: the block grows by 36 pt, the glyph centred 14 pt below its top.
    const float top = std::max(cy - (h + 36) / 2, origin.y + 8);
    vantry::kit_paint_glyph(p, {cx, top + 14}, glyph, 28, pal[vantry::Role::text_faint]);
    title_top = top + 36;
  } else {
    title_top = std::max(cy - h / 2, origin.y + 8);
  }
  vantry::paint_galley(p, {cx - t.size.x / 2, title_top}, t);
  vantry::paint_galley(p, {cx - b.size.x / 2, title_top + t.size.y + 8}, b);
}

}  // namespace mb::ui
