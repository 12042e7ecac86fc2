// The drawing helpers the device view and the connection dialog share.
#include "views/draw_shared.hpp"

#include <charconv>

#include <fmt/format.h>

#include "korv/records.hpp"
#include "korv/text/unicode.hpp"
#include "vantry/inputs.hpp"

namespace mb::ui {
namespace {

using vantry::Role;

// One channel of a colour text: a hexadecimal pair read as an unsigned number ("+F" reads as
// F), 0x6E when it does not read.
std::uint8_t channel(std::string_view pair) {
  // std::from_chars takes no plus sign, so one is dropped here; a minus is left in and makes the
  // read fail. The pair must not be empty, which holds because connection_colour cuts pairs from a
  // text of exactly six bytes.
  if (pair[0] == '+') pair.remove_prefix(1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
  // The end check refuses a pair that reads in part: "1G" stops after the 1 and gives 0x6E, not 1.
  if (ec != std::errc{} || end != pair.data() + pair.size() || value > 0xFF) return 0x6E;
  return static_cast<std::uint8_t>(value);
}

// Here y is the vertical centre of the text, while left is its left edge. The returned rectangle
// is the one the laid-out text covers, in the painter's coordinates.
ImRect paint_at(const vantry::Painter& painter, float left, float y, const vantry::Galley& g) {
  const ImVec2 min{left, y - g.size.y / 2};
  vantry::paint_galley(painter, min, g);
  return ImRect(min, {min.x + g.size.x, min.y + g.size.y});
}

}  // namespace

// A text of the wrong length gets the fallback colour as a whole, but with six bytes a bad pair
// replaces its own channel alone: "#12GG56" gives 12, 6E, 56.
vantry::Color connection_colour(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return vantry::rgb(0x6E7380);
  return vantry::Color{channel(text.substr(0, 2)), channel(text.substr(2, 2)), channel(text.substr(4, 2)), 0xFF};
}

IdentityBadgeResult connection_identity_badge(std::string_view name, std::string_view colour, std::string_view expected,
                                              std::string& typed) {
  const std::string initials = korv::name_initials(name);
  auto confirm = vantry::kit_confirm_by_typing(connection_colour(colour), initials, name, "is a live plant",
                                               expected, typed);
  IdentityBadgeResult out;
  out.field = confirm.response;
  // White space around the typed text is forgiven, but case and inner spacing must agree. An empty
  // expected text never matches, so an empty field cannot pass as a confirmation.
  out.matched = !expected.empty() && korv::text::trim_white_space(typed) == expected;
  return out;
}

ImRect paint_text_aligned(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                          vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  // Anchor 0 puts x at the left edge, 1 at the centre, and other values at the right edge.
  const float left = anchor == 0 ? x : anchor == 1 ? x - g.size.x / 2 : x - g.size.x;
  return paint_at(painter, left, y, g);
}

ImRect paint_text_anchored(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                           vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  // Unlike in paint_text_aligned, anchor 0 centres the text here, as does every value but 2, so
  // the two functions cannot be swapped for left-aligned text.
  const float left = anchor == 2 ? x - g.size.x : x - g.size.x / 2;
  return paint_at(painter, left, y, g);
}

vantry::TextJob hex_bytes_layout(std::span<const std::uint8_t> bytes, vantry::Palette pal, float font_size, bool mbap) {
  vantry::TextJob job;
  const std::size_t n = bytes.size();
  // An MBAP frame carries its unit after the 6-byte header and no CRC.
  const std::size_t unit_at = mbap ? 6 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The last two bytes of an RTU frame are its CRC. Of 8 bytes, 0 is the unit, 1 the function
    // code and 6 and 7 the CRC; with 3 bytes the CRC follows the unit at once, which is why byte 1
    // is then not coloured as a function code.
    const bool crc = !mbap && n >= 3 && i + 2 >= n;
    vantry::Color colour = pal[Role::text_muted];
    if (i == unit_at) colour = pal[Role::purple];
    else if (i == unit_at + 1 && (mbap || n != 3)) colour = pal[Role::value3];
    if (crc && i != 0) colour = pal[Role::text_faint];
    job.add(fmt::format("{:02X}", bytes[i]), vantry::monospace(font_size), colour, i == 0 ? 0.0f : 6.0f);
    job.sections.back().underline = crc && i != 0;
  }
  return job;
}

}  // namespace mb::ui
