#pragma once
// The code points a frame drew that its font lacks and a system face has: noted while the frame
// draws, baked into the atlas before the next frame starts (kit_fonts_bake_wanted), never
// inside one. The first frame draws them as the missing-glyph box; the next one as themselves.
#include <string_view>

#include <imgui.h>

namespace vantry::detail {

// Notes the code points of `text` (its first 64 KiB) that `font` (a font of the kit's atlas)
// lacks and a fallback face has. Latin text costs one scan of its bytes; a code point is looked
// up once per font.
void want_glyphs(ImFont* font, std::string_view text);

}  // namespace vantry::detail
