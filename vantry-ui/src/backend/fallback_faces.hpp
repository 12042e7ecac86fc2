#pragma once
// The faces installed on the system that draw the scripts the kit's own faces lack (Hebrew,
// Arabic, Thai, the Indic scripts, Chinese, Japanese, Korean, symbols), found at start and
// asked code point by code point which of them has a glyph.
//
// The files are mapped read-only at start, never copied, and stay mapped for the life of the
// process; each face is opened the first time a code point is looked up. A face whose file is
// missing is skipped: its code points go to the next face that has them, or to none. All calls
// are safe from any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantry::detail {

struct FallbackFace {
  std::string_view file;                 // the path it was read from
  std::span<const unsigned char> bytes;  // the whole file
  std::string_view family;               // in a collection (.ttc), the face's family; empty: the first face
};

// The faces found, in the order they are asked; empty when none is installed.
std::span<const FallbackFace> fallback_faces();

// The index into fallback_faces() of the first face with a glyph for `code_point`; none when
// no face has one. U+FFFD is never taken from a face: the kit draws its own missing-glyph box
// there, for text that could not be decoded and for code points beyond the glyph tables' range.
std::optional<std::uint8_t> fallback_face_for(char32_t code_point);

// A glyph of a fallback face rendered as the font atlas's builder renders its own faces (the
// face sized so its ascent and descent fill `pixels`, hinted, 8-bit coverage): its bitmap,
// where the bitmap's top-left stands from the pen on the baseline, and its advance.
struct RenderedGlyph {
  int width = 0, height = 0;
  int left = 0, top = 0;  // pixels right of the pen, above the baseline
  float advance = 0;
  std::vector<unsigned char> alpha;  // width * height, row by row
};
std::optional<RenderedGlyph> render_fallback_glyph(std::uint8_t face, char32_t code_point, float pixels);

}  // namespace vantry::detail
