#pragma once
// The kit's font families and sizes, baked into ImGui's font atlas, and the icon glyphs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "vantry/icon_names.hpp"

namespace vantry {

enum class FontFamily : std::uint8_t {
  proportional, monospace, inter_medium, inter_semibold, mono_medium, icons, mono_italic
};

// A family and a size in points. Equal families and sizes compare equal.
struct FontId {
  FontFamily family = FontFamily::proportional;
  float size = 13;
  constexpr bool operator==(const FontId&) const = default;
};

// The interned family name ("inter-semibold", ...); one pointer per family per process.
const char* font_family_name(FontFamily family);

FontId kit_font(float size);              // "inter-semibold"
FontId kit_font_medium(float size);       // "inter-medium"
FontId kit_font_mono_medium(float size);  // "mono-medium"
FontId kit_font_icons(float size);        // "icons"
constexpr FontId proportional(float size) { return {FontFamily::proportional, size}; }
constexpr FontId monospace(float size) { return {FontFamily::monospace, size}; }
// JetBrains Mono Italic, baked at 12.5 only: stale values.
constexpr FontId monospace_italic(float size) { return {FontFamily::mono_italic, size}; }

// The registered font names of each family, in fallback order (the toolkit ships no stock
// fallbacks with emoji or symbol coverage, so that part of each list is empty).
std::vector<std::string_view> kit_family_fonts(FontFamily family);
// The family lists built from a stock list and a primary font.
std::vector<std::string_view> kit_text_family(std::span<const std::string_view> stock, std::string_view primary);
std::vector<std::string_view> kit_mono_font(std::span<const std::string_view> stock, std::string_view primary);

// Every size the kit bakes for a family.
std::span<const float> kit_baked_sizes(FontFamily family);

// Registers the six embedded fonts and bakes every family and size into the current
// context's atlas (content scale 1). The atlas is built without GL; the owner uploads it.
void kit_install_fonts();
// Bakes again when the window's content scale differs from the one baked.
void kit_fonts_set_content_scale(float scale);
float kit_fonts_content_scale();
// Counts every change of the baked glyphs (a bake, or glyphs added between frames): a text
// measured under another count has other advances, and a layout kept from it is stale.
std::uint64_t kit_fonts_generation();
// True when the atlas changed since the owner last uploaded it (cleared by the call).
bool kit_fonts_take_upload_request();

// Text in scripts the kit's faces lack is drawn from faces installed on the system, baked when a
// frame first draws it: that frame shows the missing-glyph box, and this call, made between
// frames (before the next one starts), adds the code points noted to the atlas in place (at most
// a few hundred a call; the rest in the calls after, each asking for the next frame). True when
// it added some (the owner then uploads the atlas). A code point no face has stays the box.
bool kit_fonts_bake_wanted();

// The atlas in use: its size in pixels (one byte each before upload), the code points baked
// from the fallback faces over all fonts, and the bakes so far.
struct FontAtlasFigures {
  int width = 0, height = 0;
  std::size_t fallback_glyphs = 0;
  std::uint64_t bakes = 0;
};
FontAtlasFigures kit_font_atlas_figures();

// The ImFont baked for a family and size. A size that was not baked gives the nearest
// baked size of the family (drawn scaled) and counts a miss.
ImFont* kit_im_font(FontId id);
std::size_t kit_font_misses();
void kit_font_reset_misses();

// Row height of a font at its size (ascent minus descent).
float kit_font_row_height(FontId id);

// The UTF-8 text of an icon named in code; a name the icon font lacks does not compile.
consteval IconText icon_glyph(std::string_view name) { return icon_text(name); }

}  // namespace vantry
