/*
 * Picks a toast's accent colour for the dark or light theme. A tone derived from the kind decides
 * first, and the glyph is compared only when the kind has no tone; nullopt leaves the choice of
 * colour to the caller.
 */
#include "project/toast_accent.hpp"

#include "vantry/kit_fonts.hpp"

namespace korvel {

std::optional<vantry::Color> toast_accent(korv::ToastKind kind, std::string_view glyph, bool dark) {
  using vantry::rgb;
  using korv::Tone;
  if (const std::optional<Tone> tone = korv::toast_tone(kind)) {
    switch (*tone) {
      case Tone::neutral: return dark ? rgb(0x959AA2) : rgb(0x6B6F7C);
      case Tone::good:
      case Tone::good_second: return dark ? rgb(0x5FB865) : rgb(0x3F8F46);
      case Tone::warning: return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
      case Tone::danger: return dark ? rgb(0xE5675F) : rgb(0xC9372C);
      case Tone::highlighted: return rgb(0x7B61D1);
    }
  }
  if (glyph == vantry::icon_glyph("alert-triangle").view()) return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
  return std::nullopt;
}

}  // namespace korvel
