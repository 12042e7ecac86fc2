/*
 * Turns the kit's shapes and texts into ImGui draw list calls and, while recording is on, into
 * DrawRecords as well. A shape first fades its colour and stops if that leaves it fully
 * transparent, then records itself, and only then looks for a draw list, so a painter with no list
 * still leaves records. The pixel-snapped lines and the window shadow go through the general line
 * and shadow calls, which fade and record for them.
 */
#include "vantry/paint.hpp"

#include <algorithm>
#include <cmath>

#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "backend/pixel_grid.hpp"
#include "vantry/text.hpp"

namespace vantry {

namespace detail {
void draw_text(ImDrawList* list, ImVec2 pos, FontId font, Color color, std::string_view text) {
  if (list == nullptr || text.empty() || color.a == 0) return;
  ImFont* f = kit_im_font(font);
  if (f == nullptr) return;
  want_glyphs(f, text);
  list->AddText(f, font.size, pos, to_straight(color), text.data(), text.data() + text.size());
}
}  // namespace detail

namespace {
void rec(DrawKind kind, ImVec2 a, ImVec2 b, Color c, float rounding = 0, float thickness = 0) {
  if (!kit_recording()) return;
  DrawRecord r;
  r.kind = kind;
  r.min = a;
  r.max = b;
  r.color = c;
  r.rounding = rounding;
  r.thickness = thickness;
  detail::record(std::move(r));
}

// The kit's coordinates are a stroke's own centre line. ImGui's AddRect and AddLine move
// theirs half a pixel down and right (to the centre of the pixel a whole coordinate names),
// which would lay every 1-pt line the kit puts on a pixel centre over two pixel rows at half
// strength; these paths are stroked where they are given.
void stroke_closed(ImDrawList* list, ImVec2 a, ImVec2 b, float rounding, float t, Color c) {
  list->PathRect(a, b, rounding, 0);
  list->PathStroke(to_straight(c), ImDrawFlags_Closed, t);
}
}  // namespace

// With two pixels a point, 10.0 becomes round(19.5) + 0.5 = 20.5 pixels, which is 10.25 points.
float snap_pixel_centre(float v) { return detail::pixel_centre(v, ImGui::GetIO().DisplayFramebufferScale.y); }
float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float round_point(float v) { return static_cast<float>(std::lround(v)); }

Painter Painter::window() { return Painter(ImGui::GetWindowDrawList()); }
Painter Painter::foreground() { return Painter(ImGui::GetForegroundDrawList()); }

void Painter::fill_rect(ImVec2 a, ImVec2 b, float rounding, Color color, ImDrawFlags flags) const {
  Color c = fade(color);
  if (c.a == 0) return;
  rec(DrawKind::fill, a, b, c, rounding);
  if (list_ == nullptr) return;
  list_->AddRectFilled(a, b, to_straight(c), rounding, flags);
}

void Painter::stroke_rect_inside(ImVec2 a, ImVec2 b, float rounding, float t, Color color) const {
  Color c = fade(color);
  if (c.a == 0) return;
  rec(DrawKind::stroke, a, b, c, rounding, t);
  if (list_ == nullptr) return;
  // The path runs half a thickness inside the edge, so the stroke's outer side lands on it: with t
  // = 2, a left edge at 10 is stroked along 11 and covers 10 to 12. The radius shrinks by the same
  // half, down to zero at the least.
  float h = t / 2;
  stroke_closed(list_, {a.x + h, a.y + h}, {b.x - h, b.y - h}, std::max(rounding - h, 0.0f), t, c);
}

void Painter::stroke_rect_outside(ImVec2 a, ImVec2 b, float rounding, float t, Color color) const {
  Color c = fade(color);
  if (c.a == 0) return;
  // The record holds the stroke's outer bounds and outer radius, while the path below follows its
  // centre line: with t = 2 and a.x = 10, 8 is recorded and 9 is stroked.
  rec(DrawKind::stroke, {a.x - t, a.y - t}, {b.x + t, b.y + t}, c, rounding + t, t);
  if (list_ == nullptr) return;
  float h = t / 2;
  stroke_closed(list_, {a.x - h, a.y - h}, {b.x + h, b.y + h}, rounding + h, t, c);
}

void Painter::line(ImVec2 a, ImVec2 b, float t, Color color) const {
  Color c = fade(color);
  if (c.a == 0) return;
  rec(DrawKind::line, a, b, c, 0, t);
  if (list_ == nullptr) return;
  list_->PathLineTo(a);
  list_->PathLineTo(b);
  list_->PathStroke(to_straight(c), 0, t);
}

void Painter::hline(float x0, float x1, float y, Color color) const {
  float yy = snap_pixel_centre(y);
  line({x0, yy}, {x1, yy}, 1.0f, color);
}

void Painter::vline(float x, float y0, float y1, Color color) const {
  float xx = snap_pixel_centre(x);
  line({xx, y0}, {xx, y1}, 1.0f, color);
}

void Painter::circle(ImVec2 centre, float radius, Color color) const {
  Color c = fade(color);
  if (c.a == 0) return;
  rec(DrawKind::circle, {centre.x - radius, centre.y - radius}, {centre.x + radius, centre.y + radius}, c, radius);
  if (list_ == nullptr) return;
  list_->AddCircleFilled(centre, radius, to_straight(c), 0);
}

void Painter::text(ImVec2 pos, FontId font, Color color, std::string_view txt) const {
  Color c = fade(color);
  // Unlike the shapes, text is recorded even when it has faded to nothing; draw_text checks the
  // list, the colour and empty text itself.
  if (kit_recording() && !txt.empty()) {
    DrawRecord r;
  r.kind = DrawKind::text;
  r.min = pos;
  // The width as the kit's text layout measures it, so a test can aim at the text's centre.
  float width = kit_layout_plain(txt, font, c).size.x;
  r.max = ImVec2{pos.x + width, pos.y + font.size} ;
  r.color = c;
    r.text = std::string(txt);
    r.font = font;
    detail::record(std::move(r));
  }
  detail::draw_text(list_, pos, font, c, txt);
}

void Painter::shadow(ImVec2 a, ImVec2 b, float rounding, Color color, ImVec2 offset, float blur, float spread) const {
  Color c = fade(color);
  if (c.a == 0) return;
  a = {a.x + offset.x - spread, a.y + offset.y - spread};
  b = {b.x + offset.x + spread, b.y + offset.y + spread};
  rec(DrawKind::shadow, a, b, c, rounding, blur);
  if (list_ == nullptr) return;
  if (blur <= 0.5f) {
    list_->AddRectFilled(a, b, to_straight(c), rounding);
    return;
  }
  // Layered fills from half the blur inside to half the blur outside the edge.
  int layers = std::clamp(static_cast<int>(blur / 3), 3, 12);
  // The layers share the colour equally, so the stack is strongest where all of them overlap and
  // thins to a single layer at the rim. A blur of 24 gives 8 layers at an eighth each, with e
  // running from -10.5 to 10.5 in steps of 3.
  Color layer = kit_color_scale(c, 1.0f / layers);
  ImU32 col = to_straight(layer);
  for (int i = 0; i < layers; ++i) {
    float e = -blur / 2 + blur * (i + 0.5f) / layers;
    ImVec2 la{a.x - e, a.y - e}, lb{b.x + e, b.y + e};
    // The inner layers can shrink a small rectangle past nothing.
    if (lb.x <= la.x || lb.y <= la.y) continue;
    list_->AddRectFilled(la, lb, col, std::max(rounding + e, 0.0f));
  }
}

void Painter::window_shadow(ImVec2 a, ImVec2 b, float rounding, Palette pal) const {
  ShadowSpec s = pal.window_shadow();
  shadow(a, b, rounding, s.color, {s.offset_x, s.offset_y}, s.blur, s.spread);
}

}  // namespace vantry
