// The baked fonts in a headless context.
#include <gtest/gtest.h>

#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

using namespace vantry;

TEST(Fonts, IdentifiersAndIconText) {
  EXPECT_EQ(kit_font(13), kit_font(13));
  EXPECT_EQ(font_family_name(kit_font(13).family), font_family_name(kit_font(11).family));
  constexpr auto search = icon_glyph("search");
  EXPECT_EQ(search.view().size(), 3u);
  EXPECT_EQ(search.view(), "\xEE\x85\x91");  // U+E151
}

TEST(Fonts, IconInsideProportionalButNotMonospace) {
  HeadlessUi ui;
  constexpr auto icon = icon_glyph("search");
  ImFont* prop = kit_im_font(proportional(13));
  ImFont* mono = kit_im_font(monospace(12.5f));
  ASSERT_NE(prop, nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(prop->FindGlyphNoFallback(0xE151), nullptr);
  EXPECT_EQ(mono->FindGlyphNoFallback(0xE151), nullptr);
  // Drawn through the kit, the label's recorded font is the one carrying the glyph.
  ui.frame([&] {
    std::string label = std::string("Find ") + icon.c_str();
    Painter::window().text({10, 10}, proportional(13), rgb(0xFFFFFF), label);
  });
  const DrawRecord* r = kit_find_text(std::string("Find ") + icon.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->font, proportional(13));
}

TEST(Fonts, SymbolsTheTextFacesLackComeFromTheSymbolFace) {
  HeadlessUi ui;
  // "☠ Dead", the explorer's "⋯ → Connect" and a payload's "☃": Inter and JetBrains Mono
  // have none of the three (or not all), the symbol face behind them has them all.
  for (const FontId font : {proportional(12), proportional(13), monospace(12), monospace(12.5f)}) {
    ImFont* f = kit_im_font(font);
    ASSERT_NE(f, nullptr);
    for (const ImWchar c : {ImWchar{0x2620}, ImWchar{0x22EF}, ImWchar{0x2603}, ImWchar{0x2192}, ImWchar{0x25CF}})
      EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << font_family_name(font.family) << " " << font.size << " U+"
                                                   << std::hex << c;
  }
  // A snowman in a payload is its own glyph, not the fallback "?".
  ImFont* mono = kit_im_font(monospace(12));
  EXPECT_NE(mono->FindGlyph(0x2603), mono->FindGlyph('?'));
}

TEST(Fonts, EveryTextFaceAtEverySizeHoldsTheSymbolsOfTheFixedTexts) {
  HeadlessUi ui;
  // The Tags view's "Δ" header is drawn in Inter Medium; the dashes, arrows, ellipsis and
  // comparison signs of the fixed texts stand in labels of every weight.
  constexpr ImWchar symbols[] = {0x0394, 0x2013, 0x2014, 0x201C, 0x201D, 0x2022, 0x2026, 0x203A,
                                 0x2190, 0x2192, 0x2212, 0x2248, 0x2260, 0x2265};
  for (const FontFamily family : {FontFamily::proportional, FontFamily::monospace, FontFamily::inter_medium,
                                  FontFamily::inter_semibold, FontFamily::mono_medium, FontFamily::mono_italic}) {
    for (const float size : kit_baked_sizes(family)) {
      ImFont* f = kit_im_font(FontId{family, size});
      ASSERT_NE(f, nullptr) << font_family_name(family) << " " << size;
      for (const ImWchar c : symbols)
        EXPECT_NE(f->FindGlyphNoFallback(c), nullptr)
            << font_family_name(family) << " " << size << " U+" << std::hex << c;
    }
  }
}

TEST(TextLayout, WrapRowsBreakAtBlanksAndInsideAWordTooLong) {
  HeadlessUi ui;
  const FontId mono = monospace(12);
  const float cell = kit_layout_plain("a", mono, rgb(0xFFFFFF)).size.x;
  ASSERT_GT(cell, 0);
  const float width = cell * 10 + 0.5f;  // ten characters a row
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"short", {"short"}},
      {"one two three four", {"one two ", "three four"}},
      {"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {"ab\ncd\n", {"ab", "cd", ""}},
      {"ab cdefghijklmnop", {"ab ", "cdefghijkl", "mnop"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& r : kit_wrap_rows(c.text, mono, width)) got.push_back(c.text.substr(r.begin, r.end - r.begin));
    EXPECT_EQ(got, c.rows) << c.text;
  }
  // One pass over a long unbroken text: 64 KiB of one word wraps into whole rows.
  const std::string word(65'536, 'x');
  const auto rows = kit_wrap_rows(word, mono, width);
  EXPECT_EQ(rows.size(), 6'554u);
  // The styled layout keeps such a word on its row, and lays it out in one pass too.
  TextJob job;
  job.add(word, mono, rgb(0xFFFFFF));
  job.wrap_width = width;
  EXPECT_EQ(kit_layout(std::move(job)).rows.size(), 1u);
}

TEST(Fonts, UnbakedSizeCountsAMiss) {
  HeadlessUi ui;
  kit_font_reset_misses();
  kit_im_font(proportional(13));
  EXPECT_EQ(kit_font_misses(), 0u);
  kit_im_font(proportional(17));
  EXPECT_EQ(kit_font_misses(), 1u);
}

TEST(TextLayout, ElisionAndWidths) {
  HeadlessUi ui;
  Galley g = kit_layout_text("A long label that does not fit", proportional(13), rgb(0xFFFFFF), 60);
  ASSERT_EQ(g.rows.size(), 1u);
  EXPECT_TRUE(g.elided);
  EXPECT_LE(g.size.x, 60.5f);
  EXPECT_NE(g.text().find("\xE2\x80\xA6"), std::string::npos);
  Galley nl = kit_layout_text("two\nlines", proportional(13), rgb(0xFFFFFF), 1000);
  EXPECT_EQ(nl.rows.size(), 1u);
  Galley neg = kit_layout_text("abc", proportional(13), rgb(0xFFFFFF), -5);
  Galley zero = kit_layout_text("abc", proportional(13), rgb(0xFFFFFF), 0);
  EXPECT_EQ(neg.text(), zero.text());
  SmallText s = kit_small_text_job(true, "one two three", 10);
  EXPECT_EQ(s.galley.rows.size(), 3u);
}

// Installing the fonts again at the scale already baked changes nothing: the atlas is kept
// and no upload is asked for (the start-up bakes once for the window's scale).
TEST(Fonts, InstallingTheSameConfigurationAgainIsNoChange) {
  HeadlessUi ui;
  ImGui::SetCurrentContext(ui.context());
  ImFont* before = kit_im_font(proportional(13));
  kit_fonts_take_upload_request();
  kit_install_fonts();
  EXPECT_FALSE(kit_fonts_take_upload_request());
  EXPECT_EQ(kit_im_font(proportional(13)), before);
  kit_fonts_set_content_scale(2.0f);
  EXPECT_TRUE(kit_fonts_take_upload_request());
}
