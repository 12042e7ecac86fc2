#pragma once
// The font files compiled into the program: subsets of Inter, JetBrains Mono, DejaVu Sans (the
// symbols the others lack) and the Lucide icon font, cut at build time. The bytes are read-only and live as long as the program; a
// font atlas given them must not take ownership (ImFontConfig::FontDataOwnedByAtlas = false).
#include <span>
#include <string_view>

namespace vantry::fonts {

std::span<const unsigned char> inter_regular();
std::span<const unsigned char> inter_medium();
std::span<const unsigned char> inter_semibold();
std::span<const unsigned char> jetbrains_mono_regular();
std::span<const unsigned char> jetbrains_mono_medium();
std::span<const unsigned char> jetbrains_mono_italic();
std::span<const unsigned char> lucide();
std::span<const unsigned char> dejavu_sans();

// One embedded file under the name the kit registers it by.
struct EmbeddedFont {
  std::string_view name;  // "Inter-Regular", ..., "lucide", "DejaVuSans"
  std::span<const unsigned char> bytes;
};

// The files in registration order: the three Inter weights, the two JetBrains Mono weights,
// "lucide", JetBrains Mono Italic, then "DejaVuSans" (the symbol face).
std::span<const EmbeddedFont> embedded_fonts();

}  // namespace vantry::fonts
