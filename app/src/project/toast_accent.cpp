#include "project/toast_accent.hpp"

#include "vantry/kit_fonts.hpp"

namespace korvel {

std::optional<vantry::Color> toast_accent(korv::ToastKind kind, std::string_view glyph, bool dark) {
  using vantry::rgb;
  using korv::ToastKind;
  switch (kind) {
    case ToastKind::neutral: return dark ? rgb(0x959AA2) : rgb(0x6B6F7C);
    case ToastKind::good:
    case ToastKind::good_second: return dark ? rgb(0x5FB865) : rgb(0x3F8F46);
    case ToastKind::warning: return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
    case ToastKind::danger: return dark ? rgb(0xE5675F) : rgb(0xC9372C);
    case ToastKind::highlighted: return rgb(0x7B61D1);
    case ToastKind::by_glyph: break;
  }
  if (glyph == vantry::icon_glyph("alert-triangle").view()) return dark ? rgb(0xE2B45C) : rgb(0xA36B00);
  return std::nullopt;
}

}  // namespace korvel
