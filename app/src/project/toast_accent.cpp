#include "project/toast_accent.hpp"

#include "vantry/kit_fonts.hpp"

namespace korvel {

std::optional<vantry::Color> toast_accent(std::uint8_t kind, std::string_view glyph, bool dark) {
  using vantry::rgb;
  switch (kind) {
    case 0: return dark ? rgb(0x959AA2) : rgb(0x6B6F7C);
    case 1:
    case 4: return dark ? rgb(0x5FB865) : rgb(0x3F8F46);
    case 2: return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
    case 3: return dark ? rgb(0xE5675F) : rgb(0xC9372C);
    case 5: return rgb(0x7B61D1);
    default: break;
  }
  if (glyph == vantry::icon_glyph("alert-triangle").view()) return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
  return std::nullopt;
}

}  // namespace korvel
