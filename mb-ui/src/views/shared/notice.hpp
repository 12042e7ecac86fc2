#pragma once
// The notice line the Modbus views share: a level glyph in its 14-pt box, a title and a detail.
#include <cstdint>
#include <string>
#include <string_view>

#include "vantry/theme.hpp"

namespace mb::ui {

enum class NoticeLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// The level's glyph in the icon font: info, alert-triangle or circle-x.
std::string notice_level_glyph(NoticeLevel level);

// Draws the line left to right at the cursor: the glyph box, 8 pt, then the title (medium 12 pt,
// text colour) and the detail (12 pt, muted, 4 pt after a title). The caller gives it a
// horizontal layout; the text wraps at the available width.
void paint_notice_line(NoticeLevel level, vantry::Color glyph_colour, std::string_view title,
                       const vantry::Palette& palette, std::string_view detail);

}  // namespace mb::ui
