#pragma once
// Drawing helpers the device view and the connection dialog share: a connection's colour and
// its live-plant confirmation box, one line of text painted at a point, and the coloured hex
// row of a frame.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// A connection's "#RRGGBB" colour: leading "#" dropped; six bytes as three hexadecimal pairs
// (a pair that does not read gives 0x6E); any other length gives #6E7380. Opaque.
vantry::Color connection_colour(std::string_view text);

struct IdentityBadgeResult {
  bool matched = false;
  vantry::Response field;
};
// The live-plant confirmation: the connection's badge and sentence, and the field the user
// types `expected` into; matched when the typed text, trimmed, equals it byte for byte.
IdentityBadgeResult connection_identity_badge(std::string_view name, std::string_view colour, std::string_view expected,
                                              std::string& typed);

// One line of text centred vertically on y: anchor 0 starts it at x, 1 centres it on x, any
// other value ends it at x. The rectangle it takes.
ImRect paint_text_aligned(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                          vantry::FontId font, vantry::Color colour);
// The same, except that only anchor 2 ends the text at x; every other anchor centres it.
ImRect paint_text_anchored(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                           vantry::FontId font, vantry::Color colour);

// A frame's bytes as spaced upper-case hex pairs: the unit purple, the function code orange
// (not for exactly three bytes), the CRC (last two of three or more) faint and underlined, the
// data muted; for an MBAP frame (`mbap`) the unit and function code after its header and no CRC.
vantry::TextJob hex_bytes_layout(std::span<const std::uint8_t> bytes, vantry::Palette palette, float font_size,
                                 bool mbap = false);

}  // namespace mb::ui
