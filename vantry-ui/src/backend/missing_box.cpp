/*
 * Reserves a rectangle in the font atlas, then paints an outline into it once the atlas is built,
 * since its place is known only after packing.
 */
#include "backend/missing_box.hpp"

#include <algorithm>
#include <cmath>

namespace vantry::detail {

int add_missing_box(ImFontAtlas* atlas, ImFont* font, float pixels) {
  // At 16 pixels the box is 7 by 11 with 1 pixel on each side, an advance of 9.
  const int w = std::max(3, static_cast<int>(std::lround(pixels * 0.45f)));
  const int h = std::max(4, static_cast<int>(std::lround(pixels * 0.7f)));
  const float side = std::max(1.0f, std::round(pixels * 0.08f));
  return atlas->AddCustomRectFontGlyph(font, IM_UNICODE_CODEPOINT_INVALID, w, h, static_cast<float>(w) + 2 * side,
                                       ImVec2(side, 0));
}

void paint_missing_box(ImFontAtlas* atlas, ImFont* font, int rect_id, unsigned char* alpha, int width) {
  const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(rect_id);
  // An unpacked rectangle has no valid position, so painting it would write outside the pixels.
  if (r == nullptr || !r->IsPacked() || alpha == nullptr) return;
  for (int y = 0; y < r->Height; ++y)
    for (int x = 0; x < r->Width; ++x) {
      const bool edge = x == 0 || y == 0 || x == r->Width - 1 || y == r->Height - 1;
      alpha[(r->Y + y) * width + r->X + x] = edge ? 0xFF : 0x00;
    }
  // The glyph was placed at the top of the line; its foot goes on the baseline.
  for (ImFontGlyph& g : font->Glyphs)
    if (g.Codepoint == IM_UNICODE_CODEPOINT_INVALID) {
      // With an ascent of 15 and a height of 11, the box runs from 4 to 15.
      const float top = std::round(font->Ascent) - static_cast<float>(r->Height);
      g.Y0 = top;
      g.Y1 = top + static_cast<float>(r->Height);
    }
}

}  // namespace vantry::detail
