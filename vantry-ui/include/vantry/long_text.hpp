#pragma once
// A long text in one font, wrapped once and painted a row at a time: its rows are measured
// when the text, the font or the width change and kept in the kit's memory under an id, and a
// frame paints only the rows inside the clip rectangle, whatever the text's length.
#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace vantry {

class Painter;

struct LongTextLayout {
  std::uint64_t digest = 0;  // of the text, font and width it was measured for
  std::vector<TextRowSpan> rows;
  float row_height = 0;
  float width = 0;  // the wrap width
  ImVec2 size{0, 0};
};

// The rows of `text` wrapped at `width`, measured again only when the text, the font or the
// width differ from what the id last measured. The reference holds until the next call with
// the same id.
const LongTextLayout& kit_long_text_layout(ImGuiID id, std::string_view text, FontId font, float width);

// Paints the rows of `layout` that meet the painter's clip rectangle, the first row's top-left
// at `pos`; the recording holds the painted rows only.
void paint_long_text(const Painter& painter, ImVec2 pos, const LongTextLayout& layout, std::string_view text, FontId font,
                     Color color);

}  // namespace vantry
