// Headless frames of the window chrome's stripe button and record chip: the active fill and
// its accent bar, the attention dot, the tooltip to the right of the button, activation from
// the keyboard; the chip's label places and widths, its tooltip and its once-a-second repaint.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/stripe.hpp"
#include "vantry/text.hpp"

using namespace vantry;

namespace {

std::vector<DrawRecord> fills(Color c) {
  std::vector<DrawRecord> out;
  for (const DrawRecord& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.color == c) out.push_back(r);
  return out;
}

std::vector<DrawRecord> discs(Color c) {
  std::vector<DrawRecord> out;
  for (const DrawRecord& r : kit_recorded())
    if (r.kind == DrawKind::circle && r.color == c) out.push_back(r);
  return out;
}

// Three 30-pt buttons down a stripe at x 10: the first active, the second badged, the third
// neither.
struct Stripe {
  StripeButton buttons[3];
  bool indicator = true;
  Response out[3];
  std::vector<int> clicks;
  Stripe() {
    const char* names[] = {"Explorer", "Search", "Problems (2)"};
    for (int i = 0; i < 3; ++i) {
      buttons[i].glyph = std::string(icon_glyph("folder").view());
      buttons[i].name = names[i];
    }
    buttons[0].active = true;
    buttons[0].secondary = "Ctrl+Shift+E";
    buttons[1].badge = true;
  }
  static ImRect rect(int i) { return ImRect({10, 40.0f + 34 * i}, {40, 70.0f + 34 * i}); }
  void draw() {
    for (int i = 0; i < 3; ++i) {
      out[i] = kit_stripe_button(rect(i), kit_id("stripe", i), buttons[i], indicator);
      if (out[i].clicked) clicks.push_back(i);
    }
  }
};

#define EXPECT_POINT(a, b)                 \
  do {                                     \
    const ImVec2 pa = (a), pb = (b);       \
    EXPECT_FLOAT_EQ(pa.x, pb.x) << #a;     \
    EXPECT_FLOAT_EQ(pa.y, pb.y) << #a;     \
  } while (false)

}  // namespace

TEST(StripeFrames, ActiveFillAccentBarAndBadge) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  Stripe s;
  auto body = [&] { s.draw(); };
  ui.move({600, 600});
  ui.frame(body);
  ui.frame(body);
  // The active button is filled in hover with radius 6; the bar stands 3 to 5 pt left of it.
  auto hover = fills(pal[Role::hover]);
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_POINT(hover[0].min, Stripe::rect(0).Min);
  EXPECT_POINT(hover[0].max, Stripe::rect(0).Max);
  EXPECT_FLOAT_EQ(hover[0].rounding, 6);
  auto bar = fills(pal[Role::accent]);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_POINT(bar[0].min, ImVec2(10 - 5, 40 + 7));
  EXPECT_POINT(bar[0].max, ImVec2(10 - 3, 70 - 7));
  EXPECT_FLOAT_EQ(bar[0].rounding, 2);
  // The glyphs: text on the active button, text muted on the others.
  std::vector<Color> glyphs;
  for (const DrawRecord& r : kit_recorded())
    if (r.kind == DrawKind::text && r.font == kit_font_icons(16)) glyphs.push_back(r.color);
  EXPECT_EQ(glyphs, (std::vector<Color>{pal[Role::text], pal[Role::text_muted], pal[Role::text_muted]}));
  // The dot of radius 3.5 at (cx + 6, cy - 7) of the badged, inactive button.
  auto dots = discs(pal[Role::danger]);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_POINT(dots[0].min, ImVec2(25 + 6 - 3.5f, 89 - 7 - 3.5f));

  // Without the indicator flag: the fill but no bar; a badge on the active button too.
  s.indicator = false;
  s.buttons[0].badge = true;
  ui.frame(body);
  EXPECT_EQ(fills(pal[Role::hover]).size(), 1u);
  EXPECT_TRUE(fills(pal[Role::accent]).empty());
  EXPECT_EQ(discs(pal[Role::danger]).size(), 2u);

  // Hovering the plain button fills it and brightens its glyph.
  ui.move(Stripe::rect(2).GetCenter());
  ui.frame(body);
  auto hovered = fills(pal[Role::hover]);
  ASSERT_EQ(hovered.size(), 2u);
  EXPECT_POINT(hovered[1].min, Stripe::rect(2).Min);
}

TEST(StripeFrames, TooltipStandsToTheRightWithItsSecondaryText) {
  HeadlessUi ui;
  Stripe s;
  auto body = [&] { s.draw(); };
  ui.move(Stripe::rect(0).GetCenter());
  ui.frame(body);
  ui.frame(body);
  ui.advance(1.0);  // the pointer rests past the tooltip's delay
  for (int i = 0; i < 3; ++i) ui.frame(body);
  // One text: the name, then the secondary text after a gap.
  const DrawRecord* text = kit_find_text("ExplorerCtrl+Shift+E");
  ASSERT_NE(text, nullptr);
  // The box: 16 pt right of the button, its left-centre at the button's right-centre.
  auto box = fills(palette_dark()[Role::surface]);
  ASSERT_EQ(box.size(), 1u);
  EXPECT_FLOAT_EQ(box[0].min.x, 40 + 16);
  EXPECT_NEAR((box[0].min.y + box[0].max.y) / 2, 55, 0.01f);
  EXPECT_FLOAT_EQ(text->min.x, 40 + 16 + 8);
}

TEST(StripeFrames, TabFocusesAButtonAndSpaceOrEnterClicksIt) {
  HeadlessUi ui;
  Stripe s;
  auto body = [&] { s.draw(); };
  ui.move({600, 600});
  ui.frame(body);
  ui.key(GLFW_KEY_TAB);
  ui.frame(body);
  ui.frame(body);
  int focused = -1;
  for (int i = 0; i < 3; ++i)
    if (s.out[i].focused) focused = i;
  ASSERT_GE(focused, 0);
  EXPECT_TRUE(s.clicks.empty());
  ui.key(GLFW_KEY_SPACE);
  ui.frame(body);
  ui.frame(body);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(s.clicks, (std::vector<int>{focused, focused}));
}

TEST(RecordChipFrames, LabelsWidthsTooltipsAndTheClockRepaint) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  std::optional<std::uint64_t> elapsed;
  Response chip;
  auto body = [&] {
    ImGui::SetCursorScreenPos({100, 10});
    chip = kit_record_chip(elapsed, "Record every value");
  };
  // The label where it starts, in its face and colour; the chip 36 pt wider than it, plus the
  // dot's room, and 28 high.
  auto expect_label = [&](const char* text, FontId font, Color colour, float start, float dot_room) {
    SCOPED_TRACE(text);
    const DrawRecord* r = kit_find_text(text);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->min.x, 100 + start);
    EXPECT_EQ(r->color, colour);
    EXPECT_EQ(r->font, font);
    EXPECT_FLOAT_EQ(chip.rect.GetWidth(), kit_layout_plain(text, font, Color{}).size.x + 36 + dot_room);
    EXPECT_FLOAT_EQ(chip.rect.GetHeight(), 28);
  };
  ui.move({600, 600});
  ui.frame(body);
  ui.frame(body);
  // Idle: "Record" 28 pt in; no repaint asked for.
  expect_label("Record", proportional(13), pal[Role::text_muted], 28, 0);
  EXPECT_TRUE(fills(pal[Role::hover]).empty());
  kit_take_repaint_deadline();
  ui.frame(body);
  EXPECT_FALSE(kit_take_repaint_deadline().has_value());

  // Hovered: a hover fill and the label in text.
  ui.move(chip.rect.GetCenter());
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(fills(pal[Role::hover]).size(), 1u);
  EXPECT_EQ(kit_find_text("Record")->color, pal[Role::text]);
  ui.advance(1.0);
  for (int i = 0; i < 3; ++i) ui.frame(body);
  EXPECT_NE(kit_find_text("Record every value"), nullptr);

  // Recording 61 s: the clock in monospace 12, danger, 40 pt in; 12 pt more for the dot.
  elapsed = 61;
  ui.move({600, 600});
  ui.frame(body);
  ui.frame(body);
  expect_label("REC 01:01", monospace(12), pal[Role::danger], 40, 12);
  EXPECT_EQ(fills(kit_color_scale(pal[Role::danger], 0.13f)).size(), 1u);
  auto dot = discs(pal[Role::danger]);
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_POINT(dot[0].min, ImVec2(100 + 8 + 3 - 3, 10 + 14 - 3));
  // The clock asks for the frame just after the next whole second of the input clock.
  kit_take_repaint_deadline();
  ui.frame(body);
  auto deadline = kit_take_repaint_deadline();
  ASSERT_TRUE(deadline.has_value());
  const double now = ui.now();
  EXPECT_GT(*deadline, std::floor(now) + 1 - 1e-6);
  EXPECT_LE(*deadline, std::floor(now) + 1 + 1.0 / 60 + 0.002 + 1e-6);

  // Hovered while recording: the stronger tint and "Stop recording".
  ui.move(chip.rect.GetCenter());
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(fills(kit_color_scale(pal[Role::danger], 0.2f)).size(), 1u);
  ui.advance(1.0);
  for (int i = 0; i < 3; ++i) ui.frame(body);
  const DrawRecord* tip = kit_find_text("Stop recording");
  ASSERT_NE(tip, nullptr);
  // Below the chip, centred on it.
  EXPECT_GE(tip->min.y, chip.rect.Max.y + 14 - 1);
}
