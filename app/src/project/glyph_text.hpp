#pragma once
// The text of a kit glyph, as a toast or a row carries it.
#include <string>

#include "vantry/kit_fonts.hpp"

namespace korvel {

inline std::string glyph_text(vantry::IconText glyph) { return std::string(glyph.view()); }

}  // namespace korvel
