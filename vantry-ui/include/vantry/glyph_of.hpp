#pragma once
// The glyph that a text handed over at run time stands for: a front end names its toast's or
// row's icon either by the character or by the icon's name.
#include <string_view>

#include "vantry/icon_names.hpp"

namespace vantry {

// One character as it is, or the icon of that name ("circle-dot", as icons.txt names it). A
// name the icon font lacks, or any other text, gives an empty glyph: a name is never drawn as
// text.
IconText kit_glyph_of(std::string_view glyph_or_name);

}  // namespace vantry
