// The shared drawing helpers (colour texts, the hex row, text at a point) and the note markup.
#include <gtest/gtest.h>

#include "views/common/draw_shared.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/headless.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

using namespace mb::ui;

TEST(DrawShared, ConnectionColours) {
  struct Row {
    const char* text;
    vantry::Color colour;
  };
  const vantry::Color grey = vantry::rgb(0x6E7380);
  // Leading # signs are dropped, then exactly six bytes must remain, or the whole text gives grey.
  // Each pair is read by itself, and one that is no number becomes 6E: "1E90ZZ" gives 1E, 90, 6E.
  // A sign passes as part of a pair, so "+F" is 0F. Length counts bytes, not characters: three é
  // are six bytes, hence three unreadable pairs.
  const Row rows[] = {
      {"#1E90FF", vantry::rgb(0x1E90FF)}, {"1E90FF", vantry::rgb(0x1E90FF)},  {"##1E90FF", vantry::rgb(0x1E90FF)},
      {"#1e90ff", vantry::rgb(0x1E90FF)}, {"#1E90F", grey},                   {"#1E90FFAA", grey},
      {"#1E90ZZ", vantry::rgb(0x1E906E)}, {"", grey},                         {"#+F+F+F", vantry::rgb(0x0F0F0F)},
      {"#\xC3\xA9\xC3\xA9\xC3\xA9", vantry::rgb(0x6E6E6E)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(connection_colour(row.text), row.colour);
  }
}

TEST(DrawShared, HexBytes) {
  vantry::HeadlessUi ui;
  const vantry::Palette pal = vantry::palette_dark();
  // The bytes' sections, without the blanks between them.
  const auto pairs = [](const vantry::TextJob& job) {
    std::vector<vantry::TextSection> out;
    for (const auto& s : job.sections) {
      if (s.text != " ") out.push_back(s);
    }
    return out;
  };
  const std::uint8_t four[] = {0x01, 0x03, 0x84, 0x0A};
  auto job = hex_bytes_layout(four, pal, 12);
  auto bytes = pairs(job);
  ASSERT_EQ(bytes.size(), 4u);
  // Four bytes and the three blanks between them make seven sections, with no blank at either end.
  ASSERT_EQ(job.sections.size(), 7u) << "a blank between two bytes";
  EXPECT_EQ(bytes[0].text, "01");
  for (const auto& b : bytes) EXPECT_EQ(b.leading_space, 0);
  // Each blank narrowed so that the next byte starts 6 pt after the last.
  const float digit = vantry::kit_layout_plain("0", vantry::monospace(12), {}).size.x;
  // A monospace blank is as wide as a digit, so the letter spacing makes up the difference to 6
  // pt: a digit of 7.2 pt would need -1.2.
  EXPECT_NEAR(digit + job.sections[1].letter_spacing, 6, 0.01f);
  // Colour goes by position, not value: the first byte, the second, then the last two as the CRC,
  // which are faint and underlined.
  EXPECT_EQ(bytes[0].color, pal[vantry::Role::purple]);
  EXPECT_EQ(bytes[1].color, pal[vantry::Role::value3]);
  EXPECT_EQ(bytes[2].color, pal[vantry::Role::text_faint]);
  EXPECT_TRUE(bytes[2].underline && bytes[3].underline);
  EXPECT_EQ(bytes[3].text, "0A");
  // The CRC is the last two bytes, here indexes 1 and 2, so it takes the second byte before the
  // function code can.
  const std::uint8_t three[] = {0x01, 0x83, 0x02};
  bytes = pairs(hex_bytes_layout(three, pal, 12));
  EXPECT_EQ(bytes[1].color, pal[vantry::Role::text_faint]);  // CRC, no function-code colour
  // Two bytes are too few for a CRC: the second keeps the function-code colour and has no
  // underline.
  const std::uint8_t two[] = {0x01, 0x03};
  bytes = pairs(hex_bytes_layout(two, pal, 12));
  EXPECT_EQ(bytes[1].color, pal[vantry::Role::value3]);
  EXPECT_FALSE(bytes[1].underline);
  EXPECT_TRUE(hex_bytes_layout({}, pal, 12).sections.empty());
}

TEST(DrawShared, TextAtAPoint) {
  vantry::HeadlessUi ui;
  // The painter draws into the current window, so the calls have to run inside a frame.
  ui.frame([&] {
    const vantry::Painter p = vantry::Painter::window();
    const auto font = vantry::proportional(13);
    const auto colour = vantry::rgb(0xFFFFFF);
    // The number after the point sets the horizontal alignment: 0 starts the text at x, 1 centres
    // it there, 2 ends it there. The y value is the middle of the text.
    const ImRect left = paint_text_aligned(p, 12, 100, 0, "Label", font, colour);
    EXPECT_FLOAT_EQ(left.Min.x, 12);
    EXPECT_NEAR((left.Min.y + left.Max.y) / 2, 100, 0.01);
    // Here 0 centres the text on x, where the aligned variant starts it there; with 2 both end at
    // x.
    const ImRect centred = paint_text_anchored(p, 12, 100, 0, "Label", font, colour);
    EXPECT_NEAR((centred.Min.x + centred.Max.x) / 2, 12, 0.01);
    const ImRect right = paint_text_aligned(p, 200, 50, 2, "Label", font, colour);
    EXPECT_FLOAT_EQ(right.Max.x, 200);
    const ImRect mid = paint_text_aligned(p, 200, 50, 1, "Label", font, colour);
    EXPECT_NEAR((mid.Min.x + mid.Max.x) / 2, 200, 0.01);
    EXPECT_FLOAT_EQ(paint_text_anchored(p, 200, 50, 2, "Label", font, colour).Max.x, 200);
  });
}

TEST(DrawShared, LivePlantConfirmationMatchesTheTrimmedTextExactly) {
  vantry::HeadlessUi ui;
  struct Case {
    const char* typed;
    bool matched;
  };
  for (const auto c : {Case{"clock", true}, Case{"  clock\t", true}, Case{"Clock", false}, Case{"cloc", false}, Case{"", false}}) {
    std::string typed = c.typed;
    // Starts as the opposite of the expected answer, so the check fails if the frame's body does
    // not run.
    bool matched = !c.matched;
    ui.frame([&] { matched = connection_identity_badge("Line 3", "#1E90FF", "clock", typed).matched; });
    EXPECT_EQ(matched, c.matched) << '"' << c.typed << '"';
    EXPECT_EQ(typed, c.typed) << "the typed text is left as typed";
  }
}

// The CRC's underline is drawn in the faint text at 70 % opacity, the bytes in the faint text.
TEST(DrawShared, TheCrcUnderlineIsFaintAt70Percent) {
  vantry::HeadlessUi ui;
  const vantry::Palette pal = vantry::palette_dark();
  const std::uint8_t frame[] = {0x01, 0x03, 0x84, 0x0A};
  // The layout has to be painted, because the underlines are read back from the recorded draws and
  // not from the sections.
  ui.frame([&] {
    vantry::paint_galley(vantry::Painter::window(), {10, 10}, vantry::kit_layout(hex_bytes_layout(frame, pal, 11.5f)));
  });
  std::vector<vantry::Color> lines;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line) lines.push_back(r.color);
  }
  ASSERT_EQ(lines.size(), 2u) << "one underline under each CRC byte";
  for (const auto& c : lines) EXPECT_EQ(c, vantry::kit_color_scale(pal[vantry::Role::text_faint], 0.7f));
}

// Inside the live-plant box: 10 pt to the sentence, 6 pt from the sentence's line to the field
// and 10 pt below the field, whatever spacing the caller's window has.
TEST(DrawShared, TheLivePlantBoxSpacing) {
  vantry::HeadlessUi ui;
  const vantry::Palette pal = vantry::kit_theme();
  // 4 is less than the 6 pt gap and 18 more than every expected gap, so a distance that leaned on
  // the window's own spacing would come out wrong in at least one round.
  for (const float spacing : {4.0f, 8.0f, 18.0f}) {
    std::string typed = "clo";
    ui.frame([&] {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, spacing));
      connection_identity_badge("Line 3", "#1E90FF", "clock", typed);
      ImGui::PopStyleVar();
    });
    std::optional<ImRect> box, badge, field;
    // The first pass finds the box by its fill colour and the badge by its 14 by 14 size. The
    // field is found in a second pass, since it is known only by its place relative to those two.
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::fill) continue;
      const ImRect rect(r.min, r.max);
      if (r.color == vantry::kit_color_scale(pal[vantry::Role::danger], 0.08f)) box = rect;
      else if (rect.GetWidth() == 14 && rect.GetHeight() == 14) badge = rect;
    }
    ASSERT_TRUE(box && badge) << spacing;
    for (const auto& r : vantry::kit_recorded()) {
      const ImRect rect(r.min, r.max);
      // The field is the fill below the badge that stands exactly 10 pt in from both sides of the
      // box.
      if (r.kind == vantry::DrawKind::fill && rect.Min.y > badge->Max.y && rect.Min.x == box->Min.x + 10 &&
          rect.Max.x == box->Max.x - 10)
        field = rect;
    }
    ASSERT_TRUE(field) << spacing;
    // The badge's top and bottom stand for the sentence's line in these distances.
    EXPECT_FLOAT_EQ(badge->Min.y - box->Min.y, 10) << spacing;
    EXPECT_FLOAT_EQ(field->Min.y - badge->Max.y, 6) << spacing;
    EXPECT_FLOAT_EQ(box->Max.y - field->Max.y, 10) << spacing;
  }
}

TEST(NoteMarkup, CodeStrongAndPlain) {
  const vantry::Color text = vantry::rgb(0x111111), emph = vantry::rgb(0x222222);
  struct Piece {
    std::string text;
    vantry::FontId font;
  };
  auto pieces = [&](std::string_view markup) {
    std::vector<Piece> out;
    // The reference to the sections keeps the temporary job alive for the whole loop; text and
    // font are copied out for use after it.
    for (const auto& s : vantry::note_text_job(markup, 11, text, emph, 300).sections) out.push_back({s.text, s.font});
    return out;
  };
  auto p = pieces("Saves `/dev/serial/by-id/…` and **never** ttyUSB0");
  // The markers are dropped and the blanks around them stay with the plain pieces. Code is set
  // half a point larger than the 11 pt text, while strong text keeps the size and changes the
  // font.
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].text, "Saves ");
  EXPECT_EQ(p[0].font, vantry::proportional(11));
  EXPECT_EQ(p[1].text, "/dev/serial/by-id/…");
  EXPECT_EQ(p[1].font, vantry::monospace(11.5f));
  EXPECT_EQ(p[2].text, " and ");
  EXPECT_EQ(p[3].text, "never");
  EXPECT_EQ(p[3].font, vantry::kit_font_medium(11));
  EXPECT_EQ(p[4].text, " ttyUSB0");

  // Asterisks inside code and single asterisks are text; an unmatched marker runs to the end.
  p = pieces("`a**b` *c* **open");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].text, "a**b");
  EXPECT_EQ(p[1].text, " *c* ");
  EXPECT_EQ(p[2].text, "open");
  EXPECT_EQ(p[2].font, vantry::kit_font_medium(11));
  // Code wins over strong.
  p = pieces("**x `y` z**");
  // The backticks split the strong run into three pieces, and the middle one takes the code font.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].font, vantry::monospace(11.5f));
  // An empty code span adds no section, not even one with empty text.
  EXPECT_TRUE(pieces("``").empty());
  auto job = vantry::note_text_job("plain", 11, text, emph, 120);
  EXPECT_EQ(job.wrap_width, 120);
  EXPECT_EQ(job.sections[0].color, text);
  // Strong text differs from plain in its colour as well as its font.
  EXPECT_EQ(vantry::note_text_job("**s**", 11, text, emph, 1).sections[0].color, emph);
}
