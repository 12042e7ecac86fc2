#pragma once
// The small pieces the decoder and the message panel share: a key/value row, a hint line, a
// callout row and its error box, the byte-class legend and the canonical hex text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korv/severity.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// Upper-case hex pairs separated by single spaces.
std::string opc_hex_text(std::span<const std::uint8_t> bytes);

void detail_row(std::string_view key, std::string_view value, bool monospace, vantry::Palette theme);
void hint_line(std::string_view glyph, std::string_view text, bool danger, vantry::Palette theme);
// An empty title leaves the body alone.
void callout_row(korv::Severity severity, vantry::Color icon_colour, std::string_view title, std::string_view body,
                 vantry::Palette theme);
// The callout in its box: 9 % danger over the window colour, a separator line under it.
void error_box(std::string_view title, std::string_view body, vantry::Palette theme);
// The callout's paragraph laid out for a width, its height, and its paint at a point.
vantry::Galley callout_text(float width, std::string_view title, std::string_view body, vantry::Palette theme);
float callout_height(const vantry::Galley& text);
void paint_callout(ImVec2 origin, korv::Severity severity, vantry::Color icon_colour, const vantry::Galley& text);
void byte_class_legend(vantry::Palette theme);
// The hex view's colour index of a byte class.
std::uint8_t byte_class_colour(std::uint8_t byte_class);

}  // namespace opc::ui
