#pragma once
// One line of the History page's notices: the severity's glyph, an optional title and the text.
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "korv/severity.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

struct HistoryNotice {
  korv::Severity severity = korv::Severity::info;
  vantry::Color glyph_colour;
  std::string title;  // may be empty
  std::string text;
  vantry::Palette theme = vantry::palette_dark();
};

// Draws the line in the current area, wrapping at its width: the 14-pt glyph, then the title in
// "inter-medium" and the text muted, 4 pt after the title when there is one.
// Returns the area it used; the second form lays out at `width` instead of the area's width.
ImRect history_notice_line(const HistoryNotice& notice);
ImRect history_notice_line(const HistoryNotice& notice, float width);

}  // namespace opc::ui::views
