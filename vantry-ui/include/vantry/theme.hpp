#pragma once
// The two palettes (dark and light), their roles, the colour operations on the stored
// premultiplied bytes, and the GUI style built from a palette.
#include <array>
#include <cstdint>

#include <imgui.h>

namespace vantry {

// Four bytes R, G, B, A with premultiplied alpha; as a word the lowest byte is R.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color from_word(std::uint32_t w) {
    return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>((w >> 8) & 0xFF),
            static_cast<std::uint8_t>((w >> 16) & 0xFF), static_cast<std::uint8_t>(w >> 24)};
  }
  constexpr std::uint32_t word() const {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
  }
};

// An opaque colour from #RRGGBB.
constexpr Color rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex), 0xFF};
}
// Premultiplied bytes as stored.
constexpr Color premul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

enum class Role : std::uint8_t {
  window = 0, panel, surface, deep, separator, band, hover, row_hover, selection, selection_faint,
  input, border, text, text_muted, text_faint, accent, accent_hover, link, on_accent, success,
  warning, danger, purple, value1, value2, value3, value4, grey1, grey2, series1, series2,
  series3, series4, backdrop, shadow,
};

inline constexpr std::size_t kPaletteWords = 37;

struct ShadowSpec {
  Color color;
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
};

// One palette table of 37 words: 0..34 colours, 35 shadow geometry, 36 the dark flag.
struct Palette {
  const std::uint32_t* words;
  Color operator[](Role role) const { return Color::from_word(words[static_cast<int>(role)]); }
  Color at(int index) const { return Color::from_word(words[index]); }
  bool dark() const { return (words[36] & 0xFF) == 1; }
  ShadowSpec window_shadow() const;
};

// The dark table followed by the light table.
extern const std::array<std::uint32_t, 2 * kPaletteWords> kPaletteTables;
Palette palette_dark();
Palette palette_light();
inline Palette palette_for(bool dark) { return dark ? palette_dark() : palette_light(); }

// a and b blended, t the weight of a; the result premultiplied as stored.
Color kit_color_mix(Color a, float t, Color b);
// All four channels times f (a fade of a premultiplied colour).
Color kit_color_scale(Color c, float f);
// Straight alpha for ImGui (the only place colours leave premultiplied form).
ImU32 to_straight(Color c);
ImVec4 to_straight_vec4(Color c);

// The text styles of a theme.
struct TextStyles {
  float small = 11, body = 13, button = 13, heading = 15, monospace = 12.5f;
};

// A complete style for the toolkit built from one palette.
struct KitStyle {
  ImGuiStyle imgui;
  TextStyles text;
  float glyph_gamma = 1.0f;
  bool dark = true;
  float tooltip_delay = 0.4f;
  float animation_time = 0.12f;
  float scrollbar_floating_width = 3.0f;
  float handle_opacity_active = 0.31f;
  bool caret_blinks = false;  // the text cursor stays on
};

KitStyle style_from_theme(Palette palette);

// The palette of the style in effect for the current context (the dark flag of the applied
// style). Every widget starts with this call, so a theme switch shows on the next frame.
Palette kit_theme();
// Applies the dark or the light style to the current context and re-applies the glyph gamma
// to the font atlas (the owner passes settings.dark).
void kit_set_theme(bool dark);
bool kit_theme_dark();

}  // namespace vantry
