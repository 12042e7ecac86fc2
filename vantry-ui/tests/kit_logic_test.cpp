// Tables over the kit's pure functions: colours, palette matching, status fitting, the
// welcome layout, toast timing, button and segment measures, inspector widths, the record
// chip, confirm-by-typing, the banner layout and the value cell's look.
#include <gtest/gtest.h>

#include <cmath>

#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/cell_field.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/models.hpp"
#include "vantry/placement.hpp"
#include "vantry/popups.hpp"
#include "vantry/theme.hpp"

using namespace vantry;

TEST(Colour, MixAndScale) {
  Color a = rgb(0x3574F0), b = rgb(0x1E1F22);
  // The weight belongs to the first colour: 0 gives the second one back unchanged, 1 gives the
  // first.
  EXPECT_EQ(kit_color_mix(a, 0.0f, b), b);
  EXPECT_EQ(kit_color_mix(a, 1.0f, b), a);
  // A blended alpha of 0 gives zero in every channel, whatever the two transparent inputs still
  // held in red, green and blue.
  EXPECT_EQ(kit_color_mix(premul(10, 20, 30, 0), 0.5f, premul(1, 2, 3, 0)), (Color{0, 0, 0, 0}));
  // Half-transparent blend: channels premultiplied by the blended alpha.
  Color half = kit_color_mix(rgb(0xFFFFFF), 0.5f, Color{255, 255, 255, 0});
  // Alpha is 255 * 0.5 + 0 = 127.5, rounded to 128. Red is 128 too: the transparent side adds no
  // white, although its channels say 255.
  EXPECT_EQ(half.a, 128);
  EXPECT_EQ(half.r, 128);
  Color c = premul(0x40, 0x80, 0xC0, 0xC0);
  EXPECT_EQ(kit_color_scale(c, 0.0f), (Color{0, 0, 0, 0}));
  EXPECT_EQ(kit_color_scale(c, 1.0f), c);
  // Scaling multiplies alpha along with the channels and saturates: 0x40 doubles to 0x80, while
  // 0x80 and 0xC0 would pass 0xFF and stop there instead of wrapping.
  EXPECT_EQ(kit_color_scale(c, 2.0f), (Color{0x80, 0xFF, 0xFF, 0xFF}));
}

TEST(Colour, PremultipliedToStraight) {
  EXPECT_EQ(to_straight(rgb(0x3574F0)), IM_COL32(0x35, 0x74, 0xF0, 0xFF));
  // premul takes channels that are already multiplied, so going back divides by alpha: 0x40 * 255
  // / 0x80 = 127.5, rounded to 0x80, and 0x20 becomes 0x40.
  EXPECT_EQ(to_straight(premul(0x40, 0x20, 0, 0x80)), IM_COL32(0x80, 0x40, 0, 0x80));
  // Alpha 0 leaves nothing to divide by; the answer is a plain 0.
  EXPECT_EQ(to_straight(Color{}), 0u);
}

TEST(Theme, TablesAndShadow) {
  EXPECT_EQ(palette_dark()[Role::window], rgb(0x1E1F22));
  EXPECT_EQ(palette_light()[Role::panel], rgb(0xF7F8FA));
  EXPECT_EQ(palette_dark()[Role::backdrop], premul(0, 0, 0, 0x66));
  EXPECT_TRUE(palette_dark().dark());
  EXPECT_FALSE(palette_light().dark());
  auto s = palette_light().window_shadow();
  EXPECT_EQ(s.offset_y, 12);
  EXPECT_EQ(s.blur, 48);
  EXPECT_EQ(s.color, premul(4, 4, 6, 0x2E));
  EXPECT_EQ(style_from_theme(palette_dark()).text.monospace, 12.5f);
  // The glyph gamma depends on the palette, so a style has to be built again when the theme
  // changes.
  EXPECT_EQ(style_from_theme(palette_dark()).glyph_gamma, 1.15f);
  EXPECT_EQ(style_from_theme(palette_light()).glyph_gamma, 1.2f);
}

namespace {
// The order matters, since the tests name entries by index: 0 holds the query inside its label, 1
// starts with it, 2 has it only in the detail, and 3 doesn't have it at all.
std::vector<PaletteItem> entries_for_con() {
  return {palette_item("Actions", "", "Disconnect", ""), palette_item("Actions", "", "Connect", ""),
          palette_item("Connections", "", "Line A", "con"), palette_item("Actions", "", "Open file", "")};
}
}  // namespace

TEST(Palette, RanksAndGroups) {
  PaletteState m;
  auto e = entries_for_con();
  // Each match pairs an entry's index with its rank: 3 for a label that starts with the query, 2
  // for one that holds it further in, 1 for a hit in the detail. Within Actions the rank beats the
  // entry order, so entry 1 comes before entry 0.
  palette_match(m, "con", e);
  ASSERT_EQ(m.matches.size(), 3u);
  EXPECT_EQ(m.matches[0], (std::pair<std::size_t, std::uint8_t>{1, 3}));  // Connect
  EXPECT_EQ(m.matches[1], (std::pair<std::size_t, std::uint8_t>{0, 2}));  // Disconnect
  EXPECT_EQ(m.matches[2], (std::pair<std::size_t, std::uint8_t>{2, 1}));  // detail only
  // Padded, other case: the same.
  PaletteState m2;
  palette_match(m2, "  CON \t", e);
  // White space around the query is dropped before matching, so indices, ranks and order all come
  // out equal.
  EXPECT_EQ(m2.matches, m.matches);
}

// Labels and details are matched caseless under full case folding, beyond ASCII too.
TEST(Palette, MatchesCaselessBeyondAscii) {
  // The second detail is split before its e because a hex escape swallows every hex digit that
  // follows, and the e would become part of it. Under full folding the sharp s turns into ss,
  // which is how a query spelled with ss finds it.
  const std::vector<PaletteItem> e = {palette_item("Connections", "", "\xC3\x96l-Pumpe", "Line A"),
                                      palette_item("Connections", "", "Valve", "Stra\xC3\x9F" "e 3")};
  struct Case {
    const char* query;
    std::vector<std::size_t> entries;
  };
  const Case cases[] = {{"\xC3\x96l", {0}}, {"\xC3\xB6l", {0}}, {"\xC3\x96L", {0}}, {"strasse", {1}}, {"STRASSE", {1}}};
  for (const auto& c : cases) {
    PaletteState m;
    palette_match(m, c.query, e);
    std::vector<std::size_t> got;
    // Only the entry indices are compared here; the rank is left out of this table.
    for (const auto& [entry, rank] : m.matches) got.push_back(entry);
    EXPECT_EQ(got, c.entries) << c.query;
  }
  // The offset counts bytes of the label: two for the first letter, one for l and one for the
  // hyphen make 4, where counting characters would give 3.
  EXPECT_EQ(palette_highlight_at("\xC3\x96l-Pumpe", "pumpe"), 4u);
}

TEST(Palette, GroupLimitDropsLowestRankThenHighestIndex) {
  std::vector<PaletteItem> e;
  // Entry 3 is the only label that doesn't start with the query, so it ranks below the other six
  // and is the one to go, although three entries come after it.
  for (int i = 0; i < 7; ++i) e.push_back(palette_item("Actions", "", i == 3 ? "xx pump" : "pump " + std::to_string(i), ""));
  PaletteState m;
  palette_match(m, "pump", e);
  ASSERT_EQ(m.matches.size(), 6u);
  for (auto& r : m.matches) EXPECT_NE(r.first, 3u);
  PaletteState m2;
  // With equal ranks the limit of six falls on the index: entry 6 is dropped and entry 5 ends the
  // list.
  std::vector<PaletteItem> same(7, palette_item("Actions", "", "pump", ""));
  palette_match(m2, "pump", same);
  ASSERT_EQ(m2.matches.size(), 6u);
  EXPECT_EQ(m2.matches.back().first, 5u);
}

TEST(Palette, EmptyQueryGroups) {
  std::vector<PaletteItem> e = {palette_item("Problems", "", "p", ""), palette_item("Connections", "", "c", ""),
                                 palette_item("Actions", "", "a", "")};
  // An entry marked search_only stays out of the list while the query is empty. The Problems entry
  // is left out too, although it isn't marked, so only entries 1 and 3 remain.
  e[2].search_only = true;
  e.push_back(palette_item("Actions", "", "b", ""));
  PaletteState m;
  palette_match(m, "", e);
  ASSERT_EQ(m.matches.size(), 2u);
  EXPECT_EQ(m.matches[0].first, 1u);  // groups in first-seen order
  EXPECT_EQ(m.matches[1].first, 3u);
}

TEST(Palette, KeysWrapAndEndEnter) {
  PaletteState m;
  std::vector<PaletteItem> e = {palette_item("Actions", "", "a", ""), palette_item("Actions", "", "b", ""),
                                 palette_item("Actions", "", "c", "")};
  palette_match(m, "", e);
  // selected is a position in the match list. From the last of three, down wraps to 0, and up from
  // 0 wraps back to 2.
  m.selected = 2;
  palette_keys(m, {.down = true});
  EXPECT_EQ(m.selected, 0u);
  palette_keys(m, {.up = true});
  EXPECT_EQ(m.selected, 2u);
  m.selected = 0;
  // End is applied before enter within one call, so the entry picked is the last one and not the
  // one selected when the call began.
  EXPECT_EQ(palette_keys(m, {.end = true, .enter = true}), std::optional<std::size_t>(2));
  PaletteState none;
  palette_match(none, "zzz", e);
  // Enter on an empty match list picks nothing, so callers must handle an empty optional.
  EXPECT_EQ(palette_keys(none, {.enter = true}), std::nullopt);
  // The query goes into the message as typed, spaces included, although matching trims it.
  EXPECT_EQ(palette_no_match_text("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", " Ab "),
            "Nothing matches \xE2\x80\x9C Ab \xE2\x80\x9D.");
  // Full folding turns this two-byte capital into an i plus a combining dot, three bytes in all.
  // An offset found in the folded text would then no longer fit the label, so no highlight is
  // offered.
  EXPECT_FALSE(palette_highlightable("\xC4\xB0stanbul", "stanbul"));  // capital I with dot above
  EXPECT_TRUE(palette_highlightable("Connect", "con"));
}

TEST(StatusBar, Fitting) {
  // The first spacer takes A - N.
  auto item = [](float natural, bool spacer) {
    // Items made here carry no minimum and priority pair, so none of them is set up to shrink.
    FitItem f;
    f.natural = natural;
    f.spacer = spacer;
    return f;
  };
  // 16 of the 300 goes to the bar's edges, leaving A = 284. The items need N = 50 + 40 plus three
  // gaps of 2, which is 96, so the first spacer gets 188 and the second gets nothing.
  auto w = status_fit({item(50, false), item(0, true), item(40, false), item(0, true)}, 0, 300);
  EXPECT_FLOAT_EQ(w[1], (300 - 16) - (50 + 40 + 6));
  EXPECT_FLOAT_EQ(w[3], 0);
  // Priority 1 gives way before 2; shrinking follows the slack.
  FitItem a{100, false, std::pair<float, std::uint8_t>{0, 1}}, b{100, false, std::pair<float, std::uint8_t>{0, 2}};
  w = status_fit({a, b}, 0, 16 + 202 - 30);
  EXPECT_FLOAT_EQ(w[0], 70);
  EXPECT_FLOAT_EQ(w[1], 100);
  FitItem c{100, false, std::pair<float, std::uint8_t>{50, 1}}, d{60, false, std::pair<float, std::uint8_t>{40, 1}};
  w = status_fit({c, d}, 0, 16 + 162 - 35);  // slack 50 and 20, cut 35
  // The cut of 35 is shared in proportion to the slack of 70: 35 * 50 / 70 = 25 off the first and
  // 35 * 20 / 70 = 10 off the second.
  EXPECT_FLOAT_EQ(w[0], 75);
  EXPECT_FLOAT_EQ(w[1], 50);
}

TEST(Welcome, Layout) {
  // The two calls differ only in the second argument, which pins the switch to two columns at
  // exactly 960.
  auto one = kit_welcome_layout(900, 959, 3, 0, 20);
  auto two = kit_welcome_layout(900, 960, 3, 0, 20);
  EXPECT_FALSE(one.two_columns);
  EXPECT_TRUE(two.two_columns);
  EXPECT_FLOAT_EQ(one.gap, 28);
  EXPECT_FLOAT_EQ(two.column_width, (760 - 48) / 2.0f);
  // Stacked lists add up: counts of 3 and 0 take four rows of 34, plus the gap of 28 and 25.4
  // more. Side by side, three rows set the height.
  EXPECT_FLOAT_EQ(one.lists_height, 4 * 34 + 28 + 25.4f);
  EXPECT_FLOAT_EQ(two.lists_height, 3 * 34);
  // The content is 48 narrower than the first argument and never wider than 760, so 808 is the
  // first width to reach the cap.
  EXPECT_FLOAT_EQ(kit_welcome_layout(808, 1200, 1, 1, 0).content_width, 760);
  EXPECT_FLOAT_EQ(kit_welcome_layout(807, 1200, 1, 1, 0).content_width, 759);
}

TEST(Toast, Timing) {
  EXPECT_EQ(toast_height(std::nullopt), 40);
  EXPECT_EQ(toast_height(15.95f), 58);
  // The end is inclusive: at exactly 4.2 the toast is already over, while at 4.1 it is still
  // leaving, with a progress short of 1.
  EXPECT_EQ(toast_progress(4.2).phase, ToastPhase::ended);
  EXPECT_EQ(toast_progress(4.1).phase, ToastPhase::leaving);
  EXPECT_GT(toast_progress(4.1).progress, 0.2);
  EXPECT_LT(toast_progress(4.1).progress, 1.0);
  EXPECT_EQ(toast_progress(2.0).progress, 1.0);
  EXPECT_NEAR(css_ease(0.0), 0.0, 1e-4);
  EXPECT_NEAR(css_ease(1.0), 1.0, 1e-4);
}

TEST(Buttons, GlyphOnlyAndSegments) {
  // With neither optional width given, the button is a square of 24 or 28 chosen by the first
  // argument, whatever the glyph's size.
  auto small = button_geometry(true, 14.0f, std::nullopt, std::nullopt);
  auto normal = button_geometry(false, 14.0f, std::nullopt, std::nullopt);
  EXPECT_EQ(small.width, 24);
  EXPECT_EQ(small.height, 24);
  EXPECT_EQ(normal.width, 28);
  EXPECT_EQ(normal.height, 28);
  // The glyph and the two optional widths make 74, and the fixed room around them adds 44, for
  // 118.
  EXPECT_FLOAT_EQ(button_geometry(false, 14.0f, 40.0f, 20.0f).width, 20 + 14 + 40 + 32 + 12);
  EXPECT_EQ(segment_width(true, true, 0, false, std::nullopt), 26);
  EXPECT_EQ(segment_width(false, false, 30, true, std::nullopt), 50);
  EXPECT_EQ(segment_width(false, true, 30, true, 10.0f), 5 + 10 + 20 + 30 + 20);
}

TEST(Inspector, Widths) {
  EXPECT_EQ(inspector_clamp_width(1000), 640);
  EXPECT_EQ(inspector_clamp_width(100), 280);
  // The result is a whole number, so 300.6 becomes 301.
  EXPECT_EQ(inspector_clamp_width(300.6f), 301);
  // NaN compares false with both limits and could slip through a plain clamp. Values that aren't
  // finite get the default of 380 instead, and so infinity doesn't end at the maximum of 640.
  EXPECT_EQ(inspector_clamp_width(NAN), 380);
  EXPECT_EQ(inspector_clamp_width(INFINITY), 380);
}

TEST(RecordChip, Labels) {
  EXPECT_EQ(record_chip_label(59), "REC 00:59");
  EXPECT_EQ(record_chip_label(60), "REC 01:00");
  // Minutes never roll over into hours: 6000 s is 100 minutes, and the field grows to three
  // digits.
  EXPECT_EQ(record_chip_label(6000), "REC 100:00");
}

TEST(ConfirmByTyping, Rules) {
  // White space around the typed text is ignored, line breaks and wide Unicode spaces included,
  // but case must match. An empty name can't be confirmed at all, even by typing nothing.
  struct Case {
    const char* typed;
    const char* name;
    bool confirmed;
  } cases[] = {{"Line A ", "Line A", true}, {"Line A\n", "Line A", true}, {"line a", "Line A", false},
               {"", "", false},             {"  ", "", false},          {"\xE2\x80\x83Line A", "Line A", true}};
  for (auto& c : cases) EXPECT_EQ(confirm_typed_name(c.typed, c.name), c.confirmed) << c.typed;
}

// Every floating rectangle lies inside the window.
TEST(Placement, InsideTheWindow) {
  const ImRect window({0, 0}, {1438, 875});
  struct Case {
    const char* what;
    ImRect anchor;
    ImVec2 size;
    PlaceAcross across;
    ImVec2 expected;
  } cases[] = {
      {"below, left edges together", ImRect({100, 40}, {180, 68}), {200, 300}, PlaceAcross::start, {100, 72}},
      {"past the right edge: right edges together", ImRect({1300, 40}, {1420, 68}), {260, 200}, PlaceAcross::start,
       {1160, 72}},
      {"no room below: above", ImRect({300, 850}, {400, 875}), {180, 120}, PlaceAcross::start, {300, 726}},
      {"room on neither side: clamped", ImRect({300, 400}, {400, 430}), {180, 700}, PlaceAcross::start, {300, 175}},
      {"taller than the window: from its top", ImRect({300, 400}, {400, 430}), {180, 1200}, PlaceAcross::start,
       {300, 0}},
      {"wider than the window: from its left", ImRect({0, 0}, {40, 30}), {1500, 100}, PlaceAcross::start, {0, 34}},
      {"centred", ImRect({700, 100}, {740, 130}), {100, 40}, PlaceAcross::centre, {670, 134}},
      {"centred near the right edge: moved left", ImRect({1400, 10}, {1430, 40}), {480, 40}, PlaceAcross::centre,
       {958, 44}},
  };
  for (const auto& c : cases) {
    // Below is tried first, then above, then a clamp. For the third row 875 + 4 + 120 passes the
    // bottom, so y is 850 - 4 - 120 = 726. For the fourth neither side has room, so y is 875 - 700
    // = 175. A size larger than the window is pinned to 0 on that axis.
    const ImVec2 at = kit_place_rect(c.anchor, c.size, window, 4, c.across);
    EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.what;
    EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.what;
  }
  // A wished-for place (a select list over its field, a menu at the pointer) moved as little
  // as it takes.
  const ImVec2 list = kit_clamp_rect({997, -273}, {322, 400}, window);
  EXPECT_FLOAT_EQ(list.x, 997);
  EXPECT_FLOAT_EQ(list.y, 0);
  // Both far edges stick out, so the corner moves to 1438 - 300 and 875 - 200.
  const ImVec2 menu = kit_clamp_rect({1300, 800}, {300, 200}, window);
  EXPECT_FLOAT_EQ(menu.x, 1138);
  EXPECT_FLOAT_EQ(menu.y, 675);
}

TEST(Placement, TooltipKeepsItsSideWhenMovedAcross) {
  // A wide tooltip under a button near the right edge stays below it, moved left, instead of
  // flipping above (no room there) and being clamped onto the button.
  const ImRect window({0, 0}, {1438, 875});
  // Centred on the button, x would be 1356 - 240 = 1116 and the right edge 1596, so only x moves,
  // to 958.
  const ImVec2 at = tooltip_position(ImRect({1320, 8}, {1392, 36}), {480, 26}, window, TooltipOptions{});
  EXPECT_FLOAT_EQ(at.y, 36 + 14);
  EXPECT_FLOAT_EQ(at.x, 1438 - 480);
  // Near the bottom it goes above.
  const ImVec2 up = tooltip_position(ImRect({600, 840}, {680, 868}), {200, 26}, window, TooltipOptions{});
  EXPECT_FLOAT_EQ(up.y, 840 - 14 - 26);
  EXPECT_FLOAT_EQ(up.x, 540);
}

// One rule for every banner: the note wraps at the content width (W - 20) alone below 480 pt
// and beside an empty right side, and leaves room for the buttons and their gap beside it.
TEST(Banner, NoteWidthAtEachAvailableWidth) {
  struct Case {
    float available, right_side, gap;
    bool two_sided;
    float content, note;
  } cases[] = {
      {479, 0, 0, false, 459, 459},   {480, 0, 0, true, 460, 460},     {1000, 0, 6, true, 980, 980},
      {479, 120, 6, false, 459, 459}, {480, 120, 6, true, 460, 334},   {1000, 120, 0, true, 980, 860},
      {10, 0, 0, false, 1, 1},        {500, 490, 6, true, 480, 1},
  };
  for (const auto& c : cases) {
    // With 480 available and 120 of buttons the note gets 460 - 120 - 6 = 334. An empty right side
    // costs no gap either: 1000 still leaves 980. Content and note stop at 1, so 10 available
    // doesn't give -10, nor 500 with 490 of buttons -16.
    const BannerLayout b = banner_layout(c.available, c.right_side, c.gap);
    EXPECT_EQ(b.two_sided, c.two_sided) << c.available << " " << c.right_side;
    EXPECT_EQ(b.content, c.content) << c.available << " " << c.right_side;
    EXPECT_EQ(b.note, c.note) << c.available << " " << c.right_side;
  }
}

// The value cell: value-coloured and outlined only while hovered or focused; a cell something
// else fills is muted and never outlined.
TEST(CellField, LookFollowsHoverAndFocus) {
  struct Case {
    bool editable, hovered, focused;
    Role text;
    bool outline;
  };
  for (const Case c : {Case{true, false, false, Role::value2, false}, Case{true, true, false, Role::value2, true},
                       Case{true, false, true, Role::value2, true}, Case{true, true, true, Role::value2, true},
                       Case{false, true, true, Role::text_muted, false}, Case{false, false, false, Role::text_muted, false}}) {
    // Hover and focus decide only the outline; the text role follows editable alone. A cell that
    // isn't editable ignores both flags, even when they are set together.
    const CellFieldLook look = cell_field_look(c.editable, c.hovered, c.focused);
    EXPECT_EQ(look.text, c.text) << c.editable << c.hovered << c.focused;
    EXPECT_EQ(look.outline, c.outline) << c.editable << c.hovered << c.focused;
  }
}
