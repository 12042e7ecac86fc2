#pragma once
// A named glyph of the icon font as an owned text, for the records the shell draws.
#include <string>

#include "vantry/kit_fonts.hpp"

#define MB_GLYPH(name) std::string(::vantry::icon_glyph(name).view())
