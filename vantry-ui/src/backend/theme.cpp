/*
 * Keeps the dark and light palettes as packed words and turns either one into a full ImGui style.
 * Colours stay premultiplied while they are mixed and scaled, and are converted to straight alpha
 * only on their way into ImGui. kit_set_theme picks a palette, builds a style from it, installs
 * that in the current ImGui context and stores the choice in the shared kit state. Drawing code
 * then reads the palette back through kit_theme, so a theme change reaches it on its next call. An
 * ImGui context must be current before kit_set_theme runs.
 */
#include "vantry/theme.hpp"

#include <algorithm>
#include <cmath>

#include "backend/kit_context.hpp"

namespace vantry {
namespace {

constexpr std::uint32_t w(std::uint32_t hex) { return rgb(hex).word(); }
constexpr std::uint32_t p(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return premul(r, g, b, a).word();
}
// Packs four bytes with the first in the lowest bits, the order in which window_shadow unpacks
// them. bytes(0, 12, 48, 0) gives 0x00300C00.
constexpr std::uint32_t bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t(b0) | (std::uint32_t(b1) << 8) | (std::uint32_t(b2) << 16) | (std::uint32_t(b3) << 24);
}

int round_away(double v) { return static_cast<int>(std::lround(v)); }
std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// Two tables of kPaletteWords entries lie back to back, dark first. Entries are found by position,
// so both halves must keep the same order and length: one word added to a single half would shift
// every later lookup. The last two words of each half are packed numbers, not colours.
const std::array<std::uint32_t, 2 * kPaletteWords> kPaletteTables = {
    // dark
    w(0x1E1F22), w(0x2B2D30), w(0x2B2D30), w(0x1A1B1E), w(0x393B40), w(0x2F3135), w(0x393B40),
    w(0x26282C), w(0x2E436E), w(0x25324A), w(0x1E1F22), w(0x4E5157), w(0xDFE1E5), w(0xB4B8BF),
    w(0x959AA2), w(0x3574F0), w(0x4682FA), w(0x6B9BFA), w(0xFFFFFF), w(0x5FB865), w(0xE2B45C),
    w(0xE5675F), w(0xC77DBB), w(0x6AAB73), w(0x2AACB8), w(0xCF8E6D), w(0x56A8F5), w(0x8C8F96),
    w(0x7A7E85), w(0x3987E5), w(0xD95926), w(0x199E70), w(0x8B6FE0), p(0x00, 0x00, 0x00, 0x66),
    p(0x00, 0x00, 0x00, 0x80), bytes(0, 12, 48, 0), bytes(1, 0, 0, 0),
    // light
    w(0xFFFFFF), w(0xF7F8FA), w(0xFFFFFF), w(0xE4E6EB), w(0xE4E6EB), w(0xEFF0F3), w(0xE9EBEF),
    w(0xF4F6FA), w(0xD5E1FF), w(0xE8EEFD), w(0xFFFFFF), w(0xC9CCD6), w(0x1E1F22), w(0x4F5361),
    w(0x6B6F7C), w(0x3574F0), w(0x2A63D6), w(0x2A63D6), w(0xFFFFFF), w(0x3F8F46), w(0xA36B00),
    w(0xC9372C), w(0x871094), w(0x067D17), w(0x1750EB), w(0x0033B3), w(0x00627A), w(0x6E7180),
    w(0x8C8C8C), w(0x2A78D6), w(0xEB6834), w(0x1BAF7A), w(0x7B61D1), p(0x09, 0x09, 0x0A, 0x4D),
    p(0x04, 0x04, 0x06, 0x2E), bytes(0, 12, 48, 0), bytes(0, 0, 0, 0),
};

Palette palette_dark() { return Palette{kPaletteTables.data()}; }
// The light table starts one palette length in, directly after the dark one.
Palette palette_light() { return Palette{kPaletteTables.data() + kPaletteWords}; }

// Unpacks the shadow geometry from word 35. Both offsets pass through int8_t so they can be
// negative, while blur and spread are unsigned, from 0 to 255. The stored 0x00300C00 yields offset
// 0 by 12, blur 48 and spread 0.
ShadowSpec Palette::window_shadow() const {
  std::uint32_t g = words[35];
  ShadowSpec s;
  s.color = (*this)[Role::shadow];
  s.offset_x = static_cast<float>(static_cast<std::int8_t>(g & 0xFF));
  s.offset_y = static_cast<float>(static_cast<std::int8_t>((g >> 8) & 0xFF));
  s.blur = static_cast<float>((g >> 16) & 0xFF);
  s.spread = static_cast<float>((g >> 24) & 0xFF);
  return s;
}

// t is the weight of a: 1 gives a and 0 gives b. With channels 200 and 100 and t = 0.3 the result
// is 100 * 0.7 + 200 * 0.3 = 130. The mixed channels are then multiplied by the mixed alpha, so
// the result is premultiplied like the palette entries.
Color kit_color_mix(Color a, float t, Color b) {
  auto ch = [&](std::uint8_t ca, std::uint8_t cb) {
    return clamp_byte(round_away(double(cb) * (1.0 - t) + double(ca) * t));
  };
  std::uint8_t r = ch(a.r, b.r), g = ch(a.g, b.g), bl = ch(a.b, b.b);
  std::uint8_t alpha = clamp_byte(round_away(double(a.a) * t + double(b.a) * (1.0 - t)));
  if (alpha == 0) return {0, 0, 0, 0};
  if (alpha == 255) return {r, g, bl, 255};
  auto pm = [&](std::uint8_t c) {
    // Divides by 255 with rounding, using only shifts. For c = 200 and alpha = 128, v is 25728 and
    // the result is 100.
    unsigned v = unsigned(c) * alpha + 128;
    return static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
  };
  return {pm(r), pm(g), pm(bl), alpha};
}

// Scales alpha together with the colour channels, which is how a premultiplied colour fades. A
// factor of 0.25 turns 255 into 64.
Color kit_color_scale(Color c, float f) {
  auto ch = [&](std::uint8_t v) {
    double s = double(v) * double(f) + 0.5;
    // Written as a negated test so that NaN also ends up as 0. The upper bound is applied before
    // the cast to int, because converting an out-of-range double is undefined.
    if (!(s > 0)) return std::uint8_t{0};
    return clamp_byte(static_cast<int>(std::min(s, 255.0)));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Undoes the premultiplication, since ImGui expects straight alpha. Adding half of alpha rounds to
// nearest: 64 at alpha 128 becomes (16320 + 64) / 128 = 128. Zero alpha returns early to avoid
// dividing by zero, and the cap handles a channel larger than its alpha.
ImU32 to_straight(Color c) {
  if (c.a == 0) return 0;
  auto un = [&](std::uint8_t v) { return std::min(255u, (unsigned(v) * 255u + c.a / 2u) / c.a); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

ImVec4 to_straight_vec4(Color c) { return ImGui::ColorConvertU32ToFloat4(to_straight(c)); }

KitStyle style_from_theme(Palette pal) {
  KitStyle k;
  k.dark = pal.dark();
  ImGuiStyle& s = k.imgui;
  s = ImGuiStyle();
  // The stock colours go in first so that slots not assigned below still suit the theme. Calling
  // this later would overwrite the palette colours.
  if (k.dark) ImGui::StyleColorsDark(&s); else ImGui::StyleColorsLight(&s);
  s.ItemSpacing = {8, 4};
  s.FramePadding = {10, 4};
  s.WindowPadding = {12, 12};
  s.ItemInnerSpacing = {8, 4};
  s.TouchExtraPadding = {0, 0};
  s.WindowMinSize = {24, 24};
  s.ScrollbarSize = 8;
  s.GrabMinSize = 24;
  s.ScrollbarRounding = 4;
  s.FrameRounding = 6;
  s.GrabRounding = 6;
  s.PopupRounding = 8;
  s.WindowRounding = 10;
  s.ChildRounding = 4;
  s.TabRounding = 6;
  s.FrameBorderSize = 1;
  s.WindowBorderSize = 1;
  s.PopupBorderSize = 1;
  s.ChildBorderSize = 1;
  s.IndentSpacing = 14;
  s.AntiAliasedLines = true;
  s.AntiAliasedFill = true;
  k.text = TextStyles{};
  k.glyph_gamma = k.dark ? 1.15f : 1.2f;
  k.handle_opacity_active = k.dark ? 0.31f : 0.33f;

  auto c = [&](Role r) { return to_straight_vec4(pal[r]); };
  ImVec4* col = s.Colors;
  col[ImGuiCol_Text] = c(Role::text);
  col[ImGuiCol_TextDisabled] = c(Role::text_faint);
  col[ImGuiCol_WindowBg] = c(Role::window);
  // Fully transparent, so a child window shows whatever its parent painted.
  col[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  col[ImGuiCol_PopupBg] = c(Role::surface);
  col[ImGuiCol_Border] = c(Role::separator);
  col[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  col[ImGuiCol_FrameBg] = c(Role::input);
  col[ImGuiCol_FrameBgHovered] = c(Role::hover);
  col[ImGuiCol_FrameBgActive] = c(Role::hover);
  col[ImGuiCol_TitleBg] = c(Role::window);
  col[ImGuiCol_TitleBgActive] = c(Role::window);
  col[ImGuiCol_TitleBgCollapsed] = c(Role::window);
  col[ImGuiCol_MenuBarBg] = c(Role::panel);
  col[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  ImVec4 fg = c(Role::text);
  // The scrollbar handle is the text colour at partial opacity, which keeps it visible on light
  // and dark grounds alike.
  col[ImGuiCol_ScrollbarGrab] = ImVec4(fg.x, fg.y, fg.z, k.handle_opacity_active);
  col[ImGuiCol_ScrollbarGrabHovered] = ImVec4(fg.x, fg.y, fg.z, 0.45f);
  col[ImGuiCol_ScrollbarGrabActive] = ImVec4(fg.x, fg.y, fg.z, 0.45f);
  col[ImGuiCol_CheckMark] = c(Role::on_accent);
  col[ImGuiCol_SliderGrab] = c(Role::accent);
  col[ImGuiCol_SliderGrabActive] = c(Role::accent_hover);
  col[ImGuiCol_Button] = ImVec4(0, 0, 0, 0);
  col[ImGuiCol_ButtonHovered] = c(Role::hover);
  col[ImGuiCol_ButtonActive] = c(Role::hover);
  col[ImGuiCol_Header] = c(Role::selection);
  col[ImGuiCol_HeaderHovered] = c(Role::hover);
  col[ImGuiCol_HeaderActive] = c(Role::hover);
  col[ImGuiCol_Separator] = c(Role::separator);
  col[ImGuiCol_SeparatorHovered] = c(Role::border);
  col[ImGuiCol_SeparatorActive] = c(Role::accent);
  col[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  col[ImGuiCol_ResizeGripHovered] = c(Role::border);
  col[ImGuiCol_ResizeGripActive] = c(Role::accent);
  col[ImGuiCol_Tab] = c(Role::panel);
  col[ImGuiCol_TabHovered] = c(Role::hover);
  // The active tab shares the window background and so merges with the content, while the other
  // tabs take the panel colour.
  col[ImGuiCol_TabActive] = c(Role::window);
  col[ImGuiCol_TabUnfocused] = c(Role::panel);
  col[ImGuiCol_TabUnfocusedActive] = c(Role::window);
  col[ImGuiCol_TableRowBgAlt] = c(Role::row_hover);
  col[ImGuiCol_TextSelectedBg] = c(Role::selection);
  col[ImGuiCol_DragDropTarget] = c(Role::accent);
  col[ImGuiCol_NavHighlight] = c(Role::accent);
  col[ImGuiCol_ModalWindowDimBg] = to_straight_vec4(pal[Role::backdrop]);
  col[ImGuiCol_NavWindowingDimBg] = to_straight_vec4(pal[Role::backdrop]);
  return k;
}

Palette kit_theme() { return palette_for(detail::kit().dark); }
bool kit_theme_dark() { return detail::kit().dark; }

void kit_set_theme(bool dark) {
  auto& k = detail::kit();
  KitStyle style = style_from_theme(palette_for(dark));
  // Replaces the whole ImGui style on each call, so changes made directly to ImGui::GetStyle() are
  // lost here.
  ImGui::GetStyle() = style.imgui;
  ImGui::GetIO().ConfigInputTextCursorBlink = style.caret_blinks;
  // Must be worked out before k.dark is overwritten. theme_applied makes the first call count as a
  // change even when the requested theme equals the initial flag, so the glyph gamma is applied at
  // least once.
  bool changed = k.dark != dark || !k.theme_applied;
  k.dark = dark;
  k.theme_applied = true;
  k.style = style;
  if (changed) detail::apply_glyph_gamma(style.glyph_gamma);
}

}  // namespace vantry
