#pragma once
// Reading a colour written as hexadecimal text ("#3574F0"): one reader, with the form each of
// its callers reads by. The texts come from saved profiles and the user, so every form is a
// total function: a text it does not read gives none, and the caller puts its own default in.
//
//   const auto c = korv::text::read_hex_colour(profile.color, korv::text::HexColourForm::hash_six_trimmed);
//   const vantry::Color shown = c ? vantry::Color{c->r, c->g, c->b, c->a} : fallback;
#include <cstdint>
#include <optional>
#include <string_view>

namespace korv::text {

// Red, green, blue and alpha, alpha straight (not multiplied into the channels).
struct HexColour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
  // The channels times alpha, rounded to nearest: the form the painter stores.
  constexpr HexColour premultiplied() const {
    const auto times_alpha = [this](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return {times_alpha(r), times_alpha(g), times_alpha(b), a};
  }
  friend constexpr bool operator==(const HexColour&, const HexColour&) = default;
};

// How a colour text is read. Each form is opaque unless it says otherwise.
enum class HexColourForm : std::uint8_t {
  // The whole text exactly 7 bytes; every leading "#" skipped; the rest one unsigned hexadecimal
  // number fitting 32 bits, one leading "+" allowed (no "-", no lone sign); its low 24 bits are
  // red, green and blue. "##574F0" and "#+574F0" read as 0x0574F0; "3574F0" does not read.
  hashes_then_number,
  // Every leading "#" dropped; exactly 6 bytes must remain, read as three pairs for red, green
  // and blue, each pair alone as an unsigned hexadecimal byte ("+" and one digit reads as that
  // digit). A pair that does not read gives `unread_pair` for its channel: "#1E90ZZ" reads as
  // 1E 90 6E. Only a wrong length does not read.
  hashes_then_pairs,
  // Every leading "#" skipped; exactly 6 bytes must remain, read as one unsigned hexadecimal
  // number, one leading "+" allowed (no lone sign): "#+12345" reads as 0x012345.
  hashes_then_six_digit_number,
  // Unicode White_Space trimmed at both ends; then exactly "#" and six hexadecimal digits.
  hash_six_trimmed,
  // "#" and 3, 4, 6 or 8 hexadecimal digits: #RGB, #RGBA, #RRGGBB or #RRGGBBAA, a short digit
  // standing for itself twice; alpha as written (straight), 0xFF when absent. Nothing trimmed.
  hash_short_or_long,
};

// The channel a pair of `hashes_then_pairs` that does not read stands for.
inline constexpr std::uint8_t unread_pair = 0x6E;

// The colour `text` stands for under `form`, or none when it does not read. Digits of either
// case; never fails otherwise, whatever the bytes (ill-formed UTF-8 included).
std::optional<HexColour> read_hex_colour(std::string_view text, HexColourForm form);

}  // namespace korv::text
