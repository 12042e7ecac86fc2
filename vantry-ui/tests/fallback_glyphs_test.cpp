// Text in scripts the kit's own faces lack: baked from the system's faces the frame after it is
// first drawn, and the missing-glyph box for a code point no face has.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

using namespace vantry;

namespace {

std::vector<unsigned> code_points(std::string_view text) {
  std::vector<unsigned> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    p += ImTextCharFromUtf8(&c, p, end);
    if (c > ' ') out.push_back(c);
  }
  return out;
}

// The alpha of the atlas under a glyph, row by row.
std::vector<unsigned char> glyph_alpha(const ImFontGlyph* g, int& w, int& h) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &tw, &th);
  const int x0 = static_cast<int>(g->U0 * static_cast<float>(tw) + 0.5f);
  const int y0 = static_cast<int>(g->V0 * static_cast<float>(th) + 0.5f);
  w = static_cast<int>(g->U1 * static_cast<float>(tw) + 0.5f) - x0;
  h = static_cast<int>(g->V1 * static_cast<float>(th) + 0.5f) - y0;
  std::vector<unsigned char> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(pixels[(y0 + y) * tw + x0 + x]);
  return out;
}

const FontId kTextFonts[] = {proportional(13), monospace(12.5f), kit_font(13), kit_font_medium(12),
                             kit_font_mono_medium(11), monospace_italic(12.5f)};

}  // namespace

TEST(FallbackGlyphs, TheFirstFrameQueuesNewCodePointsAndTheNextFrameDrawsThem) {
  HeadlessUi ui;
  const std::string text = "nc6/温度/℃ 湿度 שלום مرحبا สวัสดี 한국어 नमस्ते";
  const auto bakes = kit_font_atlas_figures().bakes;
  ui.frame([] { Painter::window().text({10, 10}, proportional(13), rgb(0xFFFFFF), "Latin only: 42 °C"); });
  EXPECT_EQ(kit_font_atlas_figures().bakes, bakes) << "Latin text bakes nothing";
  EXPECT_EQ(kit_font_atlas_figures().fallback_glyphs, 0u);

  ui.frame([&] {
    float y = 10;
    for (const FontId f : kTextFonts) {
      Painter::window().text({10, y}, f, rgb(0xFFFFFF), text);
      y += 20;
    }
  });
  // Never inside a frame: the frame that met them drew the box, the atlas is the one it began with.
  EXPECT_EQ(kit_font_atlas_figures().bakes, bakes);
  EXPECT_EQ(kit_im_font(proportional(13))->FindGlyphNoFallback(0x6E29), nullptr);

  ui.frame([] {});
  EXPECT_EQ(kit_font_atlas_figures().bakes, bakes + 1);
  for (const FontId f : kTextFonts) {
    ImFont* font = kit_im_font(f);
    ASSERT_NE(font, nullptr);
    for (unsigned c : code_points(text)) {
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      EXPECT_NE(g, nullptr) << font_family_name(f.family) << " " << f.size << " U+" << std::hex << c;
      if (g != nullptr) {
        EXPECT_TRUE(g->Visible) << "U+" << std::hex << c;
      }
    }
  }
  // The faces only give the fonts that drew the text: another size is not baked with them.
  EXPECT_EQ(kit_im_font(proportional(11))->FindGlyphNoFallback(0x6E29), nullptr);
  const auto figures = kit_font_atlas_figures();
  EXPECT_LE(figures.height, 4096);

  // Drawn again, nothing more is baked.
  ui.frame([&] { Painter::window().text({10, 10}, proportional(13), rgb(0xFFFFFF), text); });
  ui.frame([] {});
  EXPECT_EQ(kit_font_atlas_figures().bakes, bakes + 1);
}

TEST(FallbackGlyphs, ACodePointNoFaceHasIsTheMissingGlyphBoxNeverAQuestionMark) {
  HeadlessUi ui;
  // U+0378 is unassigned, U+FDD0 a noncharacter, U+1F600 lies beyond the glyph tables' range.
  const std::string text = "\xCD\xB8 \xEF\xB7\x90 \xF0\x9F\x98\x80";
  for (int i = 0; i < 3; ++i)
    ui.frame([&] { Painter::window().text({10, 10}, proportional(13), rgb(0xFFFFFF), text); });
  for (const FontId f : kTextFonts) {
    ImFont* font = kit_im_font(f);
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* question = font->FindGlyphNoFallback('?');
    ASSERT_NE(question, nullptr);
    for (ImWchar c : {ImWchar{0x0378}, ImWchar{0xFDD0}, ImWchar{IM_UNICODE_CODEPOINT_INVALID}}) {
      const ImFontGlyph* g = font->FindGlyph(c);
      ASSERT_NE(g, nullptr);
      EXPECT_NE(g, question) << font_family_name(f.family) << " " << f.size << " U+" << std::hex << c;
      EXPECT_EQ(g->Codepoint, IM_UNICODE_CODEPOINT_INVALID);
    }
    // The box: an outline of full coverage around an empty inside, standing on the baseline.
    int w = 0, h = 0;
    const auto alpha = glyph_alpha(font->FindGlyph(0x0378), w, h);
    ASSERT_GE(w, 3);
    ASSERT_GE(h, 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        EXPECT_EQ(alpha[static_cast<std::size_t>(y * w + x)], edge ? 255 : 0) << x << "," << y;
      }
    EXPECT_NEAR(font->FindGlyph(0x0378)->Y1, font->Ascent, 1.0f);
  }
  // Nothing was baked for them.
  EXPECT_EQ(kit_font_atlas_figures().fallback_glyphs, 0u);
}

TEST(FallbackGlyphs, ThousandsOfIdeographsGrowTheAtlasAndKeepWhatItHeld) {
  HeadlessUi ui;
  ImFont* font = kit_im_font(proportional(13));
  int w = 0, h = 0;
  const auto a_before = glyph_alpha(font->FindGlyph('A'), w, h);
  const auto box_before = glyph_alpha(font->FindGlyph(0x0378), w, h);
  const int height_before = kit_font_atlas_figures().height;
  std::string rows;
  for (unsigned c = 0x4E00; c < 0x4E00 + 1500; ++c) {
    char buf[5] = {};
    ImTextCharToUtf8(buf, c);
    rows += buf;
  }
  auto body = [&] { Painter::window().text({10, 10}, proportional(13), rgb(0xFFFFFF), rows); };
  ui.frame(body);
  // A few hundred a frame: the frames after the first one draw more of them each.
  int frames = 0;
  while (kit_font_atlas_figures().fallback_glyphs < 1500 && frames < 20) {
    ui.frame(body);
    ++frames;
  }
  EXPECT_EQ(kit_font_atlas_figures().fallback_glyphs, 1500u);
  EXPECT_GT(frames, 1);
  EXPECT_GT(kit_font_atlas_figures().height, height_before);
  EXPECT_EQ(glyph_alpha(font->FindGlyph('A'), w, h), a_before);
  EXPECT_EQ(glyph_alpha(font->FindGlyph(0x0378), w, h), box_before);
  const auto ideograph = glyph_alpha(font->FindGlyphNoFallback(0x4E00 + 1499), w, h);
  EXPECT_GT(std::count_if(ideograph.begin(), ideograph.end(), [](unsigned char a) { return a > 128; }), 4);

  // Baked again for another content scale, the font keeps them.
  kit_fonts_set_content_scale(2.0f);
  EXPECT_NE(kit_im_font(proportional(13))->FindGlyphNoFallback(0x4E00 + 1499), nullptr);
  EXPECT_EQ(kit_font_atlas_figures().fallback_glyphs, 1500u);
}
