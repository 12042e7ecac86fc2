#pragma once
// The drawing of the connections transfer dialog, and the small line helpers it shares with
// the connection dialog: a label line, an icon with a one-line text, bullet lines and a badge.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantry/kit_fonts.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

struct TransferDialog;
struct TransferPresses;

// A line as wide as the text and 1.45 times the font size high, the text painted in it
// left-aligned and vertically centred.
vantry::Response row_label(std::string_view text, vantry::FontId font, vantry::Color colour);
// The glyph at 14 pt in a 14-pt cell, then the text at 12 pt on one line cut with "…" at the
// available width less 20, on a 17.4-pt line, both in the colour; the line's response (for a
// tooltip).
vantry::Response icon_text_line(std::string_view glyph, std::string_view text, vantry::Color colour);
// Each text as a bullet line: a 20 by 17.4 pt cell with a dot of radius 2.5 centred 9 pt left
// of its right edge, then the text at 12 pt wrapped; no space between lines.
void bullet_lines(std::span<const std::string> texts, vantry::Color colour);
// A badge at `pos` (its top-left): 16 pt high, the text's width plus 12, corners of 4, filled
// with the colour at 12 % strength, the text at 10.5 pt 6 pt in; gives the badge's width.
float status_badge(ImVec2 pos, std::string_view text, vantry::Color colour);

// Draws the dialog in its modal window ("mb-conn-transfer", 640 pt wide or the usable width less
// 32): header, the Export and Import sections with the preview and the report, and the footer.
// The checkbox and the preview's ticks change the state directly; the presses are reported.
TransferPresses draw_transfer_dialog(TransferDialog& dialog, bool busy, std::size_t ticked,
                                     const std::string& import_label, const std::optional<std::string>& message);

}  // namespace mb::ui
