/*
 * Pairs each font accessor's bytes with its registration name in one table, built on the first
 * call.
 */
#include "vantry/fonts.hpp"

namespace vantry::fonts {

std::span<const EmbeddedFont> embedded_fonts() {
  // Static, since the returned span only points into this array; positions matter too: the font
  // test expects lucide at index 5.
  static const EmbeddedFont fonts[] = {
      {"Inter-Regular", inter_regular()},
      {"Inter-Medium", inter_medium()},
      {"Inter-SemiBold", inter_semibold()},
      {"JetBrainsMono-Regular", jetbrains_mono_regular()},
      {"JetBrainsMono-Medium", jetbrains_mono_medium()},
      {"lucide", lucide()},
      {"JetBrainsMono-Italic", jetbrains_mono_italic()},
      {"DejaVuSans", dejavu_sans()},
  };
  return fonts;
}

}  // namespace vantry::fonts
