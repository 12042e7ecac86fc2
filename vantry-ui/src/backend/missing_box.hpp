#pragma once
// The missing-glyph box: an outlined rectangle the height of a capital, baked into every text
// font at U+FFFD, which ImGui then draws for every code point the font lacks (instead of "?").
#include <imgui.h>

namespace vantry::detail {

// Reserves the box's room in the atlas for `font`, baked at `pixels`; before the atlas is built.
// Gives the atlas's custom rectangle id.
int add_missing_box(ImFontAtlas* atlas, ImFont* font, float pixels);

// Paints the box into the built atlas's alpha pixels and stands it on the font's baseline.
void paint_missing_box(ImFontAtlas* atlas, ImFont* font, int rect_id, unsigned char* alpha, int width);

}  // namespace vantry::detail
