// Headless frames of the kit's controls: reached from the keyboard (Tab to the control, then
// Space, Enter, the arrows and Escape, each through the event list as a window would send
// them), and the fixed sizes of their floating lists and headers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/headless.hpp"
#include "vantry/memory.hpp"
#include "vantry/palette.hpp"
#include "vantry/popups.hpp"
#include "vantry/record.hpp"
#include "vantry/rows.hpp"
#include "vantry/statusbar.hpp"
#include "vantry/tabs.hpp"
#include "vantry/welcome.hpp"

using namespace vantry;

namespace {

// Presses a key and draws frames until the kit has settled on it (focus moves show one frame
// late in ImGui).
void press(HeadlessUi& ui, int key, const std::function<void()>& body, int mods = 0) {
  ui.key(key, mods);
  ui.frame(body);
  ui.frame(body);
}

// The kit's focus ring around a control of the given corner radius: a 2-pt accent outline
// 1 pt outside it (recorded by its outer edge, so its radius is the control's plus 3).
bool has_focus_ring_of_radius(float radius) {
  const float rounding = radius + 3;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::stroke && r.thickness == 2 && r.rounding == rounding &&
        r.color == palette_dark()[Role::accent])
      return true;
  return false;
}

// A welcome page with two start actions and no connections.
WelcomePage welcome_with_two_actions() {
  WelcomePage page;
  page.title = "Korvel";
  page.start.resize(2);
  page.start[0].label = "New connection";
  page.start[1].label = "Open project";
  return page;
}

}  // namespace

TEST(KeyboardPaths, ChoicePopupOpensMovesChoosesAndEscapes) {
  HeadlessUi ui;
  const std::vector<std::string> options{"Decimal", "Hex", "Binary"};
  std::vector<std::size_t> chosen;
  bool open = false;
  auto body = [&] {
    KitButton b;
    b.label = "Notation";
    Response anchor = kit_button(b);
    if (auto r = kit_choice_popup(anchor, "Show values as", options, 0)) chosen.push_back(*r);
    open = kit_popup_open_for(anchor);
  };
  ui.frame(body);
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_SPACE, body);
  ASSERT_TRUE(open);
  press(ui, GLFW_KEY_DOWN, body);
  press(ui, GLFW_KEY_ENTER, body);
  EXPECT_EQ(chosen, std::vector<std::size_t>{1});
  EXPECT_FALSE(open);
  // Opened again from the keyboard, Escape closes it without a result.
  press(ui, GLFW_KEY_ENTER, body);
  ASSERT_TRUE(open);
  press(ui, GLFW_KEY_ESCAPE, body);
  EXPECT_FALSE(open);
  EXPECT_EQ(chosen, std::vector<std::size_t>{1});
}

TEST(KeyboardPaths, SelectOpensOnTheCurrentOptionAndEnterChoosesTheNext) {
  HeadlessUi ui;
  const std::vector<std::string> options{"coils", "inputs", "holding", "input registers"};
  std::size_t current = 1;
  int changes = 0;
  auto body = [&] {
    if (kit_select("function", options, current, 240)) ++changes;
  };
  ui.frame(body);
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_SPACE, body);
  press(ui, GLFW_KEY_DOWN, body);
  press(ui, GLFW_KEY_ENTER, body);
  EXPECT_EQ(current, 2u);
  EXPECT_EQ(changes, 1);
  press(ui, GLFW_KEY_SPACE, body);
  press(ui, GLFW_KEY_ESCAPE, body);
  press(ui, GLFW_KEY_DOWN, body);
  EXPECT_EQ(current, 2u);
}

TEST(KeyboardPaths, CheckboxSwitchAndSegmentTakeSpace) {
  enum class Unit : std::uint8_t { ms, s };
  HeadlessUi ui;
  bool box = false, sw = false;
  Unit unit = Unit::ms;
  std::vector<SegItem<Unit>> units(2);
  units[0].label = "ms";
  units[0].value = Unit::ms;
  units[1].label = "s";
  units[1].value = Unit::s;
  auto body = [&] {
    kit_checkbox(box, "Select all", proportional(13), false, 20, true);
    kit_switch(sw, "Retain", std::nullopt);
    SegControl<Unit>::show(unit, units);
  };
  ui.frame(body);
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_SPACE, body);
  EXPECT_TRUE(box);
  EXPECT_TRUE(has_focus_ring_of_radius(3));
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_SPACE, body);
  EXPECT_TRUE(sw);
  EXPECT_TRUE(has_focus_ring_of_radius(9));
  press(ui, GLFW_KEY_TAB, body);  // the current segment
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_SPACE, body);
  EXPECT_EQ(unit, Unit::s);
}

TEST(KeyboardPaths, InspectorEdgeTakesTheArrows) {
  HeadlessUi ui;
  auto body = [&] {
    InspectorHeader header;
    header.title = "Register";
    InspectorPanel::show("##details", header, [] {});
  };
  ui.frame(body);
  press(ui, GLFW_KEY_TAB, body);
  press(ui, GLFW_KEY_LEFT, body);
  EXPECT_EQ(inspector_stored_width(), std::optional<float>(396));
  press(ui, GLFW_KEY_RIGHT, body);
  press(ui, GLFW_KEY_RIGHT, body);
  EXPECT_EQ(inspector_stored_width(), std::optional<float>(364));
}

TEST(KeyboardPaths, WelcomeRowTabStatusItemAndTabAreActivatedByEnter) {
  HeadlessUi ui;
  WelcomePage page = welcome_with_two_actions();
  std::vector<std::size_t> starts;
  auto welcome = [&] {
    auto r = kit_welcome_actions(ImRect({0, 0}, {1280, 800}), 1280, page, WelcomeTips{});
    if (r.start) starts.push_back(*r.start);
  };
  ui.frame(welcome);
  press(ui, GLFW_KEY_TAB, welcome);
  press(ui, GLFW_KEY_TAB, welcome);
  press(ui, GLFW_KEY_ENTER, welcome);
  EXPECT_EQ(starts, std::vector<std::size_t>{1});

  HeadlessUi bar_ui;
  std::vector<StatusItem> items(2);
  items[0].kind = StatusKind::text;
  items[0].text = "Modbus TCP";
  items[1].kind = StatusKind::action;
  items[1].text = "Decimal";
  int clicks = 0;
  auto bar = [&] {
    auto out = kit_status_bar(items);
    if (out[1] && out[1]->clicked) ++clicks;
  };
  bar_ui.frame(bar);
  press(bar_ui, GLFW_KEY_TAB, bar);
  press(bar_ui, GLFW_KEY_ENTER, bar);
  EXPECT_EQ(clicks, 1);

  HeadlessUi tab_ui;
  std::vector<TabItem> tabs(2);
  tabs[0].title = "Line A";
  tabs[1].title = "Line B";
  std::optional<std::size_t> selected;
  auto strip = [&] {
    TabStripOutput out;
    kit_tab_strip(tabs, 0, true, 240, {}, false, out);
    if (out.select) selected = out.select;
  };
  tab_ui.frame(strip);
  press(tab_ui, GLFW_KEY_TAB, strip);  // the first tab
  press(tab_ui, GLFW_KEY_TAB, strip);  // its close button
  press(tab_ui, GLFW_KEY_TAB, strip);  // the second tab
  press(tab_ui, GLFW_KEY_ENTER, strip);
  EXPECT_EQ(selected, std::optional<std::size_t>(1));
}

TEST(MenuItems, AnOddKindBeyondTheThreeShowsTheCheckMark) {
  HeadlessUi ui;
  auto body = [&] {
    kit_menu_item(std::nullopt, "Three", std::nullopt, false, true, static_cast<MenuItemKind>(3));
    kit_menu_item(std::nullopt, "Four", std::nullopt, false, true, static_cast<MenuItemKind>(4));
  };
  ui.frame(body);
  int checks = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text && r.text == icon_glyph("check").view()) ++checks;
  EXPECT_EQ(checks, 1);
}

// The field legend is one text of its five parts, each in monospace 10.5 in its colour index's
// role of the theme given, 10 points after the one before; the legend line draws that text.
TEST(FieldLegend, OneTextOfFivePartsInTheirRoles) {
  const auto parts = field_legend_parts();
  ASSERT_EQ(parts.size(), 5u);
  for (const Palette& theme : {palette_dark(), palette_light()}) {
    const TextJob job = field_legend_text(parts, theme);
    ASSERT_EQ(job.sections.size(), 5u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(job.sections[i].text, parts[i].text);
      EXPECT_EQ(job.sections[i].font, monospace(10.5f));
      EXPECT_EQ(job.sections[i].color, theme[field_color_role(parts[i].color_index)]) << parts[i].text;
      EXPECT_EQ(job.sections[i].leading_space, i == 0 ? 0.0f : 10.0f);
    }
  }
  HeadlessUi ui;
  ui.frame([] { kit_field_legend(); });
  std::string drawn;
  for (const auto& r : kit_recorded()) {
    if (r.kind != DrawKind::text) continue;
    EXPECT_EQ(r.font, monospace(10.5f)) << r.text;
    drawn += r.text;
  }
  std::string expected;
  for (const auto& part : parts) expected += part.text;
  EXPECT_EQ(drawn, expected);
}

// Fixed widths of two floating lists: the select's rows are 9 narrower than its field; the
// palette's query line takes the header's room right of the search icon less 40 for the cap.
TEST(FloatingLists, SelectRowsAndPaletteQueryLineWidths) {
  HeadlessUi ui;
  const std::vector<std::string> options{"coils", "holding"};
  std::size_t current = 0;
  auto select = [&] { kit_select("function", options, current, 240); };
  ui.frame(select);
  press(ui, GLFW_KEY_TAB, select);
  press(ui, GLFW_KEY_SPACE, select);
  // The current option holds the focus, so its row is filled with accent.
  float row_width = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.rounding == 5 && r.color == palette_dark()[Role::accent])
      row_width = r.max.x - r.min.x;
  EXPECT_FLOAT_EQ(row_width, 240 - 9);

  HeadlessUi wide({1280, 800});
  PaletteState state;
  std::vector<PaletteItem> items{palette_item("Actions", icon_glyph("plus").c_str(), "Connect", "")};
  auto palette = [&] { kit_palette_show(state, items); };
  state.open_with();
  wide.frame(palette);
  wide.frame(palette);
  const DrawRecord* hint = kit_find_text(state.placeholder);
  ASSERT_NE(hint, nullptr);
  EXPECT_FLOAT_EQ(hint->max.x - hint->min.x, 640 - 2 - 94);
}

// The header's second text may take the row's room right of the title less 32 (the copy
// button's place); a longer one is cut there with "…".
TEST(InspectorHeader, SecondTextTakesTheRoomLessThirtyTwo) {
  HeadlessUi ui({1400, 800});
  InspectorHeader header;
  header.title = "Coil";
  header.second = std::string(300, 'i');
  header.copy_text = "x";
  ui.frame([&] { InspectorPanel::show("##insp-second", header, [] {}); });
  const float right = 1400 - ImGui::GetStyle().WindowPadding.x;
  float second_end = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text && (r.text.starts_with("ii") || r.text == "\xE2\x80\xA6"))
      second_end = std::max(second_end, r.max.x);
  EXPECT_LE(second_end, right - 6 - 32 + 0.5f);
  EXPECT_GT(second_end, right - 6 - 32 - 8);
}

// A spacer takes what is left so the items after it end 8 from the right edge; a shrinkable
// item gives up exactly the overflow and is cut with "…"; an action item keeps its hover fill
// while the picker opened from it is open, after the pointer has left it.
TEST(StatusBarFrames, SpacerShrinkAndTheOpenPickersFill) {
  HeadlessUi ui({800, 400});
  std::vector<StatusItem> items(4);
  items[0].kind = StatusKind::text;
  items[0].text = "Modbus TCP";
  items[1].kind = StatusKind::spacer;
  items[2].kind = StatusKind::action;
  items[2].text = "Decimal";
  items[2].key = "notation";
  items[3].kind = StatusKind::text;
  items[3].text = "3 problems";
  const std::vector<std::string> notations{"Decimal", "Hex"};
  std::vector<std::optional<Response>> slots;
  auto body = [&] {
    ImGui::SetCursorScreenPos({0, 374});
    slots = kit_status_bar(items);
    if (slots[2]) kit_choice_popup(*slots[2], "Show values as", notations, 0);
  };
  ui.frame(body);
  ASSERT_TRUE(slots[3]);
  const float strip_right = 800 - ImGui::GetStyle().WindowPadding.x;
  EXPECT_NEAR(slots[3]->rect.Max.x, strip_right - 8, 0.01);
  EXPECT_FALSE(slots[1].has_value());

  ui.click(slots[2]->rect.GetCenter(), body);
  ASSERT_TRUE(kit_popup_open_for(*slots[2]));
  ui.move({400, 100});
  ui.frame(body);
  ui.frame(body);
  const ImRect action = slots[2]->rect;
  bool filled = false;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.color == palette_dark()[Role::hover] && r.min.x == action.Min.x &&
        r.max.x == action.Max.x)
      filled = true;
  EXPECT_TRUE(filled);

  HeadlessUi narrow({200, 400});
  std::vector<StatusItem> tight(2);
  tight[0].kind = StatusKind::text;
  tight[0].text = std::string(40, 'n');
  tight[0].shrink = std::pair<float, std::uint8_t>{0.0f, 1};
  tight[1].kind = StatusKind::text;
  tight[1].text = "end";
  narrow.frame([&] { slots = kit_status_bar(tight); });
  ASSERT_TRUE(slots[0] && slots[1]);
  const float avail = (200 - 2 * ImGui::GetStyle().WindowPadding.x) - 16;
  EXPECT_NEAR(slots[0]->rect.GetWidth() + 2 + slots[1]->rect.GetWidth(), avail, 0.01);
  bool cut = false;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text && r.text.ends_with("\xE2\x80\xA6")) cut = true;
  EXPECT_TRUE(cut);
}

// Only three tips are drawn; a disabled entry never reports a click and is drawn faded.
TEST(WelcomeFrames, ThreeTipsAndADisabledEntry) {
  HeadlessUi ui;
  WelcomePage page = welcome_with_two_actions();
  page.start[1].enabled = false;
  page.empty_connect = "No saved connections yet.";
  WelcomeTips tips;
  for (const char* t : {"tip one", "tip two", "tip three", "tip four"})
    tips.tips.push_back({kit_layout_plain(t, proportional(12), palette_dark()[Role::text_muted]), 0});
  tips.height = 17;
  std::vector<std::size_t> starts;
  auto body = [&] {
    auto r = kit_welcome_actions(ImRect({0, 0}, {1280, 800}), 1280, page, tips);
    if (r.start) starts.push_back(*r.start);
  };
  ui.frame(body);
  EXPECT_NE(kit_find_text("tip three"), nullptr);
  EXPECT_EQ(kit_find_text("tip four"), nullptr);
  EXPECT_NE(kit_find_text("No saved connections yet."), nullptr);
  const DrawRecord* off = kit_find_text("Open project");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->color.a, kit_color_scale(palette_dark()[Role::text], 0.45f).a);
  ui.click({(off->min.x + off->max.x) / 2, (off->min.y + off->max.y) / 2}, body);
  EXPECT_TRUE(starts.empty());
  const DrawRecord* on = kit_find_text("New connection");
  ASSERT_NE(on, nullptr);
  ui.click({(on->min.x + on->max.x) / 2, (on->min.y + on->max.y) / 2}, body);
  EXPECT_EQ(starts, std::vector<std::size_t>{0});
}

// A tooltip on a control near the window's bottom opens above it, after the rest delay.
TEST(TooltipFrames, NearTheBottomItOpensAbove) {
  HeadlessUi ui({600, 300});
  Response anchor;
  auto body = [&] {
    ImGui::SetCursorScreenPos({200, 270});
    KitButton b;
    b.label = "Save";
    anchor = kit_hover_tooltip(kit_button(b), "Save the project");
  };
  ui.frame(body);
  ui.move(anchor.rect.GetCenter());
  ui.frame(body);
  EXPECT_EQ(kit_find_text("Save the project"), nullptr);
  ui.advance(0.5);
  ui.frame(body);
  ui.frame(body);
  const DrawRecord* tip = kit_find_text("Save the project");
  ASSERT_NE(tip, nullptr);
  EXPECT_LT(tip->max.y, anchor.rect.Min.y - 14 + 0.5f);
}

// An open choice popup or select list closes on any click, also one inside it that hits no
// option (its heading, its margin), and then reports no choice.
TEST(FloatingLists, AClickInsideOnNoOptionClosesWithoutAChoice) {
  HeadlessUi ui;
  const std::vector<std::string> options{"Decimal", "Hex"};
  std::vector<std::size_t> chosen;
  bool open = false;
  Response anchor;
  auto body = [&] {
    KitButton b;
    b.label = "Notation";
    anchor = kit_button(b);
    if (auto r = kit_choice_popup(anchor, "Show values as", options, 0)) chosen.push_back(*r);
    open = kit_popup_open_for(anchor);
  };
  ui.frame(body);
  ui.click(anchor.rect.GetCenter(), body);
  ASSERT_TRUE(open);
  ui.frame(body);
  // Opened by the pointer, no option takes the highlight from it.
  for (const auto& r : kit_recorded())
    EXPECT_FALSE(r.kind == DrawKind::fill && r.rounding == 5 && r.color == palette_dark()[Role::accent]);
  const DrawRecord* heading = kit_find_text("Show values as");
  ASSERT_NE(heading, nullptr);
  ui.click({(heading->min.x + heading->max.x) / 2, (heading->min.y + heading->max.y) / 2}, body);
  ui.frame(body);
  EXPECT_FALSE(open);
  EXPECT_TRUE(chosen.empty());

  HeadlessUi sel_ui;
  std::size_t current = 0;
  Response field;
  auto select = [&] {
    ImGui::SetCursorScreenPos({100, 300});
    kit_select("unit", options, current, 200);
  };
  sel_ui.frame(select);
  sel_ui.click({150, 315}, select);
  sel_ui.frame(select);
  const DrawRecord* row = kit_find_text("Hex");
  ASSERT_NE(row, nullptr);
  // The list's bottom margin, under the last row.
  sel_ui.click({150, row->max.y + 8}, select);
  sel_ui.frame(select);
  EXPECT_EQ(kit_find_text("Hex"), nullptr);
  EXPECT_EQ(current, 0u);
}
