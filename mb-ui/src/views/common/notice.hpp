#pragma once
// The notice line the Modbus views share: a severity glyph in its 14-pt box, a title and a detail.
#include <cstdint>
#include <string>
#include <string_view>

#include "korv/severity.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// Draws the line left to right at the cursor: the glyph box, 8 pt, then the title (medium 12 pt,
// text colour) and the detail (12 pt, muted, 4 pt after a title). The caller gives it a
// horizontal layout; the text wraps at the available width.
void paint_notice_line(korv::Severity severity, vantry::Color glyph_colour, std::string_view title,
                       const vantry::Palette& palette, std::string_view detail);

}  // namespace mb::ui
