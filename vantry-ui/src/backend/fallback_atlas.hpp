#pragma once
// Glyphs of the system's fallback faces added to the built font atlas in place: rendered one by
// one, packed in rows below what the atlas's builder packed (the texture grows downwards when
// the room is used up) and added to their font, so meeting a new script never rebuilds the
// atlas. The fonts and their glyphs already baked stay where they are.
#include <cstddef>

namespace vantry::detail {

// The atlas was built anew: the rows for added glyphs start below its packed rectangles.
void reset_fallback_rows();

// Adds up to `budget` of the glyphs the frames noted (KitContext::glyphs_wanted) to the atlas
// and their fonts; the count added. The glyph gamma is applied to the new pixels and an upload
// is asked for. A glyph the texture has no more room for (it stops growing at kMaxAtlasHeight)
// stays the missing-glyph box.
std::size_t add_fallback_glyphs(std::size_t budget);

// The tallest texture the atlas grows to: GL drivers take 8192 at least, and 2048 x 8192 bytes
// is 16 MiB before upload.
inline constexpr int kMaxAtlasHeight = 8192;

}  // namespace vantry::detail
