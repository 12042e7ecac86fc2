#pragma once
// The glyph and the colour role of each severity: the one table every notice, chip and
// problem row draws its mark from.
#include "korv/severity.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace vantry {

// "info", "alert-triangle", "circle-x".
constexpr IconText severity_glyph(korv::Severity severity) {
  switch (severity) {
    case korv::Severity::warning: return icon_glyph("alert-triangle");
    case korv::Severity::error: return icon_glyph("circle-x");
    case korv::Severity::info: break;
  }
  return icon_glyph("info");
}

// The link colour for information, the warning and danger colours for the others.
constexpr Role severity_role(korv::Severity severity) {
  switch (severity) {
    case korv::Severity::warning: return Role::warning;
    case korv::Severity::error: return Role::danger;
    case korv::Severity::info: break;
  }
  return Role::link;
}

}  // namespace vantry
