#pragma once
// The painter every kit widget draws through: premultiplied colours turned into straight
// alpha at the draw boundary, an opacity, feathered shadows, and the draw recording.
#include <string_view>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace vantry {

// A painter without a list only records what it would paint (a view whose drawing is held in a
// layer still tells the recording what it shows).
class Painter {
 public:
  explicit Painter(ImDrawList* list, float opacity = 1.0f) : list_(list), opacity_(opacity) {}
  static Painter window();      // the current window's draw list
  static Painter foreground();  // the foreground list of the viewport

  Painter with_opacity(float factor) const { return Painter(list_, opacity_ * factor); }
  ImDrawList* list() const { return list_; }
  float opacity() const { return opacity_; }

  void fill_rect(ImVec2 min, ImVec2 max, float rounding, Color color,
                 ImDrawFlags flags = ImDrawFlags_None) const;
  // A stroke drawn inside the rectangle.
  void stroke_rect_inside(ImVec2 min, ImVec2 max, float rounding, float thickness, Color color) const;
  // A stroke drawn outside the rectangle.
  void stroke_rect_outside(ImVec2 min, ImVec2 max, float rounding, float thickness, Color color) const;
  void line(ImVec2 a, ImVec2 b, float thickness, Color color) const;
  // A 1-pt horizontal line centred on a physical pixel row near y.
  void hline(float x0, float x1, float y, Color color) const;
  void vline(float x, float y0, float y1, Color color) const;
  void circle(ImVec2 centre, float radius, Color color) const;
  void text(ImVec2 pos, FontId font, Color color, std::string_view text) const;
  // A feathered shadow of a rounded rectangle: offset, blur and spread in points.
  void shadow(ImVec2 min, ImVec2 max, float rounding, Color color, ImVec2 offset, float blur, float spread = 0) const;
  void window_shadow(ImVec2 min, ImVec2 max, float rounding, Palette pal) const;

 private:
  Color fade(Color c) const { return opacity_ >= 1.0f ? c : kit_color_scale(c, opacity_); }
  ImDrawList* list_;
  float opacity_;
};

// Snap a coordinate to the pixel grid (centre of a physical pixel for 1-pt lines).
float snap_pixel_centre(float v);
float round_to_32nd(float v);
float round_point(float v);  // nearest whole point, halves away from zero

}  // namespace vantry
