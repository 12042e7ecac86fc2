#include "vantry/stripe.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/models.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"

namespace vantry {

Response kit_stripe_button(ImRect rc, ImGuiID id, const StripeButton& b, bool indicator) {
  Palette pal = kit_theme();
  Response r = kit_interact(id, rc, Sense::click);
  Painter p = Painter::window();
  Color glyph = pal[Role::text_muted];
  if (b.active) {
    p.fill_rect(rc.Min, rc.Max, 6, pal[Role::hover]);
    if (indicator) p.fill_rect({rc.Min.x - 5, rc.Min.y + 7}, {rc.Min.x - 3, rc.Max.y - 7}, 2, pal[Role::accent]);
    glyph = pal[Role::text];
  } else if (r.hovered) {
    p.fill_rect(rc.Min, rc.Max, 6, pal[Role::hover]);
    glyph = pal[Role::text];
  }
  ImVec2 c = rc.GetCenter();
  kit_paint_glyph(p, c, b.glyph, 16, glyph);
  if (b.badge) p.circle({c.x + 6, c.y - 7}, 3.5f, pal[Role::danger]);
  TooltipOptions o;
  o.preferred = {{Align::end, Align::centre}, {Align::start, Align::centre}};
  o.alternative = {{Align::start, Align::centre}, {Align::end, Align::centre}};
  o.gap = 16;
  kit_hover_tooltip(r, b.name, o, b.secondary ? std::optional<std::string_view>(*b.secondary) : std::nullopt);
  return r;
}

double record_chip_repaint_delay(double t, double frame_estimate) {
  return std::max(std::floor(t) + 1 - t, 0.0) + std::max(frame_estimate, 0.0) + 0.002;
}

Response kit_record_chip(std::optional<std::uint64_t> elapsed, std::string_view idle_tooltip) {
  Palette pal = kit_theme();
  bool rec = elapsed.has_value();
  if (rec) kit_request_repaint_after(record_chip_repaint_delay(ImGui::GetTime(), ImGui::GetIO().DeltaTime));
  ImGuiID id = ImGui::GetID("##record-chip");
  Galley label = rec ? kit_layout_plain(record_chip_label(*elapsed), monospace(12), pal[Role::danger])
                     : kit_layout_plain("Record", proportional(13), pal[Role::text_muted]);
  float w = label.size.x + 36 + (rec ? 12.0f : 0.0f);
  Response r = kit_allocate({w, 28}, id, Sense::click);
  Color lc = rec ? pal[Role::danger] : (r.hovered ? pal[Role::text] : pal[Role::text_muted]);
  Painter p = Painter::window();
  const ImRect& rc = r.rect;
  if (rec) p.fill_rect(rc.Min, rc.Max, 6, kit_color_scale(pal[Role::danger], r.hovered ? 0.2f : 0.13f));
  else if (r.hovered) p.fill_rect(rc.Min, rc.Max, 6, pal[Role::hover]);
  float x = rc.Min.x + 8, cy = rc.GetCenter().y;
  if (rec) {
    p.circle({x + 3, cy}, 3, pal[Role::danger]);
    x = rc.Min.x + 20;
  }
  kit_paint_glyph(p, {x + 7, cy}, rec ? icon_glyph("square").view() : icon_glyph("circle-dot").view(), 14, lc);
  paint_galley(p, {x + 20, cy - label.size.y / 2}, label, lc);
  kit_hover_tooltip(r, rec ? std::string_view("Stop recording") : idle_tooltip);
  return r;
}

}  // namespace vantry
