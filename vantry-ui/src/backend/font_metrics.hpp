#pragma once
// A font's measures at its size as text is laid out with them: the atlas font, the scale from
// its baked size, its ascent and the height of a row of it.
#include <imgui.h>

#include "vantry/kit_fonts.hpp"

namespace vantry::detail {

struct FontMetrics {
  ImFont* font;  // null when the atlas has none for it
  float scale, ascent, row_height;
};

// A font the atlas lacks measures its size for its ascent and row height, with no advances.
FontMetrics font_metrics(FontId id);

}  // namespace vantry::detail
