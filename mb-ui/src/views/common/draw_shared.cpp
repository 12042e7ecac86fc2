// The drawing helpers the device view and the connection dialog share.
#include "views/common/draw_shared.hpp"

#include <fmt/format.h>

#include "korv/records.hpp"
#include "korv/text/hex_colour.hpp"
#include "korv/text/unicode.hpp"
#include "vantry/inputs.hpp"

namespace mb::ui {
namespace {

using vantry::Role;

ImRect paint_at(const vantry::Painter& painter, float left, float y, const vantry::Galley& g) {
  const ImVec2 min{left, y - g.size.y / 2};
  vantry::paint_galley(painter, min, g);
  return ImRect(min, {min.x + g.size.x, min.y + g.size.y});
}

}  // namespace

vantry::Color connection_colour(std::string_view text) {
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hashes_then_pairs);
  return c ? vantry::Color{c->r, c->g, c->b, c->a} : vantry::rgb(0x6E7380);
}

IdentityBadgeResult connection_identity_badge(std::string_view name, std::string_view colour, std::string_view expected,
                                              std::string& typed) {
  const std::string initials = korv::name_initials(name);
  auto confirm = vantry::kit_confirm_by_typing(connection_colour(colour), initials, name, "is a live plant",
                                               expected, typed);
  IdentityBadgeResult out;
  out.field = confirm.response;
  out.matched = !expected.empty() && korv::text::trim_white_space(typed) == expected;
  return out;
}

ImRect paint_text_aligned(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                          vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const float left = anchor == 0 ? x : anchor == 1 ? x - g.size.x / 2 : x - g.size.x;
  return paint_at(painter, left, y, g);
}

ImRect paint_text_anchored(const vantry::Painter& painter, float x, float y, int anchor, std::string_view text,
                           vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const float left = anchor == 2 ? x - g.size.x : x - g.size.x / 2;
  return paint_at(painter, left, y, g);
}

vantry::TextJob hex_bytes_layout(std::span<const std::uint8_t> bytes, vantry::Palette pal, float font_size, bool mbap) {
  vantry::TextJob job;
  const std::size_t n = bytes.size();
  // An MBAP frame carries its unit after the 6-byte header and no CRC.
  const std::size_t unit_at = mbap ? 6 : 0;
  // 6 pt between the bytes: a blank, so the line may wrap there and a copy keeps the pairs
  // apart, narrowed to 6 pt (every glyph of the monospace face is as wide as a digit).
  const vantry::FontId mono = vantry::monospace(font_size);
  const float narrowed = 6 - vantry::kit_layout_plain("0", mono, {}).size.x;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) job.sections.push_back(vantry::TextSection{" ", mono, pal[Role::text_muted], 0, 0, false, {}, narrowed});
    const bool crc = !mbap && n >= 3 && i + 2 >= n;
    vantry::Color colour = pal[Role::text_muted];
    if (i == unit_at) colour = pal[Role::purple];
    else if (i == unit_at + 1 && (mbap || n != 3)) colour = pal[Role::value3];
    if (crc && i != 0) colour = pal[Role::text_faint];
    job.add(fmt::format("{:02X}", bytes[i]), mono, colour, 0.0f);
    job.sections.back().underline = crc && i != 0;
    // The CRC's underline is the faint text at 70 % opacity.
    if (crc && i != 0) job.sections.back().underline_color = vantry::kit_color_scale(pal[Role::text_faint], 0.7f);
  }
  return job;
}

}  // namespace mb::ui
