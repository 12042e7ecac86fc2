#pragma once
// The strips the OPC UA pages are built from: a fixed-height band with a separator line along
// its bottom, widgets placed in it vertically centred, the status note of the failure banners
// and the banner band itself.
#include <cstdint>
#include <optional>
#include <string_view>

#include "korv/severity.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// A band across the area as a child of `height` points (an optional fill); end it with
// strip_end whatever strip_begin returned.
bool strip_begin(const char* id, float height, std::optional<vantry::Color> fill = std::nullopt);
void strip_end();
// Puts the next widget of `height` at x, vertically centred in a strip of `strip` points.
void strip_place(float x, float height, float strip);

// The severity's glyph in 14 pt, then the title in "inter-medium" and the body muted, wrapped
// to `width`.
void status_note(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view body, float width);
// A banner band: the colour at 9 % over the window colour, the status note inside margins of
// 12, 8, 4 and 4 (the left side of a two-sided row from 480 pt on), a separator line under it.
void status_banner(const char* id, korv::Severity severity, vantry::Color colour, std::string_view title,
                   std::string_view body);

// One line of text taking exactly its own size in the layout; a width above 0 wraps it there.
void text_label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap = 0);

bool plain_key_pressed(int imgui_key);
bool text_input_active();

}  // namespace opc::ui::views
