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

namespace {

std::vector<std::string> row_texts(const Galley& g) {
  std::vector<std::string> out;
  for (const auto& row : g.rows) {
    std::string t;
    for (const auto& p : row.pieces) t += p.text;
    out.push_back(std::move(t));
  }
  return out;
}

// The two galleys show the same: rows, pieces, places and widths (not the text they were
// laid out from).
void expect_same_galley(const Galley& a, const Galley& b, const std::string& what) {
  EXPECT_EQ(a.size.x, b.size.x) << what;
  EXPECT_EQ(a.size.y, b.size.y) << what;
  EXPECT_EQ(a.elided, b.elided) << what;
  ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    const auto &x = a.rows[r], &y = b.rows[r];
    EXPECT_EQ(x.top, y.top) << what << " row " << r;
    EXPECT_EQ(x.height, y.height) << what << " row " << r;
    EXPECT_EQ(x.width, y.width) << what << " row " << r;
    ASSERT_EQ(x.pieces.size(), y.pieces.size()) << what << " row " << r;
    for (std::size_t i = 0; i < x.pieces.size(); ++i) {
      EXPECT_EQ(x.pieces[i].section, y.pieces[i].section) << what << " row " << r;
      EXPECT_EQ(x.pieces[i].text, y.pieces[i].text) << what << " row " << r;
      EXPECT_EQ(x.pieces[i].pos.x, y.pieces[i].pos.x) << what << " row " << r;
      EXPECT_EQ(x.pieces[i].pos.y, y.pieces[i].pos.y) << what << " row " << r;
      EXPECT_EQ(x.pieces[i].width, y.pieces[i].width) << what << " row " << r;
    }
  }
}

}  // namespace

// A layout with a row limit cuts where it always cut, and measures no further than the last
// row it keeps: the same text followed by 20,000 characters more gives the same galley for
// the same work.
TEST(TextLayout, ARowLimitStopsTheLayoutWhereItsLastRowEnds) {
  HeadlessUi ui;
  const FontId mono = monospace(12);
  const float width = kit_layout_plain("abcdefghij", mono, rgb(0xFFFFFF)).size.x + 0.5f;  // ten characters a row
  ASSERT_GT(width, 1);
  enum class Form { one_line, words, anywhere };
  struct Case {
    std::string text;
    Form form;
    int max_rows;
    std::vector<std::string> rows;
    bool elided;
  };
  const std::vector<Case> cases = {
      {"", Form::one_line, 1, {""}, false},
      {"short", Form::one_line, 1, {"short"}, false},
      {"abcdefghij", Form::one_line, 1, {"abcdefghij"}, false},  // exactly the row
      {"abcdefghijk", Form::one_line, 1, {"abcdefghi\u2026"}, true},
      {"abcdefgh\u00B7\u00E9xyz", Form::one_line, 1, {"abcdefgh\u00B7\u2026"}, true},  // two-byte at the cut
      {"abcdefghi\u00E9\u00E9", Form::one_line, 1, {"abcdefghi\u2026"}, true},
      {"abcdefgh\u2013\u2013\u2013", Form::one_line, 1, {"abcdefgh\u2013\u2026"}, true},  // three-byte
      {"one two three four", Form::one_line, 1, {"one two t\u2026"}, true},
      {"abcdefghij klm", Form::one_line, 1, {"abcdefghi\u2026"}, true},  // a blank at the cut
      {"two\nlines", Form::one_line, 1, {"two lines"}, false},
      {"one two three", Form::words, 2, {"one two ", "three"}, false},
      {"one two three four five", Form::words, 2, {"one two ", "three fou\u2026"}, true},
      {"abcdefghijklmnopqrstuvwxyz", Form::words, 2, {"abcdefghijklmnopqrstuvwxyz"}, false},  // a word keeps its row
      {"ab\ncd\nef", Form::words, 2, {"ab", "cd\u2026"}, true},
      {"abcdefghijklmnopqrst", Form::anywhere, 2, {"abcdefghij", "klmnopqrst"}, false},
      {"abcdefghijklmnopqrstuvwxyz", Form::anywhere, 2, {"abcdefghij", "klmnopqrs\u2026"}, true},
      {"abcdefghij\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7", Form::anywhere, 2,
       {"abcdefghij", "\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u2026"}, true},
  };
  const auto lay = [&](const Case& c, const std::string& text) {
    if (c.form == Form::one_line) return kit_layout_text(text, mono, rgb(0xFFFFFF), width);
    TextJob job;
    job.add(text, mono, rgb(0xFFFFFF));
    job.wrap_width = width;
    job.max_rows = c.max_rows;
    job.break_anywhere = c.form == Form::anywhere;
    return kit_layout(std::move(job));
  };
  std::string tail;
  while (tail.size() < 20'000) tail += " \u00B7 FC03 40001\u201340125";
  for (const auto& c : cases) {
    std::uint64_t before = kit_text_glyph_lookups();
    const Galley g = lay(c, c.text);
    const std::uint64_t work = kit_text_glyph_lookups() - before;
    EXPECT_EQ(row_texts(g), c.rows) << c.text;
    EXPECT_EQ(g.elided, c.elided) << c.text;
    if (!c.elided) continue;
    for (const auto& row : g.rows) EXPECT_LE(row.width, width) << c.text;
    // Cut already: what follows the cut changes neither the galley nor the work.
    before = kit_text_glyph_lookups();
    const Galley longer = lay(c, c.text + tail);
    EXPECT_EQ(kit_text_glyph_lookups() - before, work) << c.text;
    expect_same_galley(longer, g, c.text);
  }
}

// A read plan of a thousand blocks on one line of a chip: laid out whole, it gives the row its
// first few hundred characters give, measured over no more than those.
TEST(TextLayout, AOneLineTextCostsItsRowWhateverItsLength) {
  HeadlessUi ui;
  std::string plan = "1000 reads";
  for (int i = 0; i < 1000; ++i) plan += " \u00B7 FC03 40001\u201340125";
  ASSERT_GT(plan.size(), 20'000u);
  for (const float width : {0.0f, 100.0f, 583.0f, 1500.5f}) {
    // No character of the face advances less than half a point: this prefix passes the row.
    std::size_t cut = 0;
    for (std::size_t chars = 0; cut < plan.size(); ++cut)
      if ((static_cast<unsigned char>(plan[cut]) & 0xC0) != 0x80 && chars++ == 2 * static_cast<std::size_t>(width) + 16)
        break;
    const std::string prefix = plan.substr(0, cut);
    std::uint64_t before = kit_text_glyph_lookups();
    const Galley short_one = kit_layout_text(prefix, proportional(12), rgb(0xFFFFFF), width);
    const std::uint64_t prefix_work = kit_text_glyph_lookups() - before;
    before = kit_text_glyph_lookups();
    const Galley whole = kit_layout_text(plan, proportional(12), rgb(0xFFFFFF), width);
    const std::uint64_t whole_work = kit_text_glyph_lookups() - before;
    EXPECT_TRUE(whole.elided) << width;
    expect_same_galley(whole, short_one, std::to_string(width));
    EXPECT_EQ(whole_work, prefix_work) << width;
    EXPECT_LT(whole_work, 2 * (2 * static_cast<std::uint64_t>(width) + 16) + 8) << width;
  }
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
