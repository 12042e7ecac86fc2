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
  WelcomePage page;
  page.title = "Korvel";
  page.start.resize(2);
  page.start[0].label = "New connection";
  page.start[1].label = "Open project";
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
