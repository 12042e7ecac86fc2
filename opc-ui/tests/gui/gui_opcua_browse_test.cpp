// The row menus of the real OPC UA front end under Xvfb against the node-opcua plant, chosen
// with the pointer: a press on an item and its release act. A subscription row's menu in the
// explorer opens the Modify dialog; a variable's menu in the Browse panel opens the node's tab
// and the new-subscription dialog, whose name field takes keys at once and again right after a
// refused Enter. Folders show the folder glyph and every object its type. A NodeId typed whole
// finds its node before any browse reached it.
#include <gtest/gtest.h>

#include <vantry/kit_fonts.hpp>

#include "gui_opcua.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// The tree row starting with `start` clicked with the right button, and the menu item `item`
// of the menu it opens clicked; false when either was not drawn.
bool choose_from_row_menu(const korv_test::GuiSession& gui, const std::string& window, std::string_view start,
                          std::string_view item) {
  const auto row = text_starting(gui, start, "tree-row", 60s);
  if (!row || !gui.click_on(window, *row, 0, 0, 60s, 3)) return false;
  const auto entry = gui.wait_for_settled_text(item, 60s, "menu-item");
  return entry && gui.click_on(window, *entry).has_value();
}

// The Browse panel opened from the explorer's "Address space" row, with Objects expanded so that
// its child `child` shows; false when it never did.
bool open_objects(const korv_test::GuiSession& gui, const std::string& window, std::string_view child) {
  if (!gui.click_text(window, "Address space", 60s, "tree-row")) return false;
  if (text_starting(gui, child, "tree-row", 5s)) return true;
  return gui.click_text(window, "Objects", 60s, "tree-row") && text_starting(gui, child, "tree-row", 60s);
}

TEST(GuiOpcuaBrowse, RowMenusOfTheExplorerAndTheBrowsePanelActOnTheChosenItem) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  // The explorer: the Project tags subscription's menu.
  ASSERT_TRUE(choose_from_row_menu(gui, window, "Project tags", "Modify subscription\u2026"))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Modify Project tags", 60s)) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "Escape"});
  ASSERT_TRUE(gui.wait_for_text_gone("Modify Project tags", 60s)) << read_file(gui.ui_trace_file());

  // The Browse panel: the address space from Objects, and the pump's speed among its children.
  ASSERT_TRUE(open_objects(gui, window, "Pump 1 Speed")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(choose_from_row_menu(gui, window, "Pump 1 Speed", "Open")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Pump 1 Speed", 60s, "tab")) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(choose_from_row_menu(gui, window, "Pump 1 Speed", "New subscription\u2026"))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("New subscription on Line 1 bench", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_browse_new_subscription");

  // Keys without a click: the name field has them from the first frame; Enter on an empty name
  // is refused with the message, and the next keys still reach the field and clear it.
  ASSERT_TRUE(gui.wait_for_text("Subscription 1", 60s, "field")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "--delay", "0", "ctrl+a", "ctrl", "BackSpace"}));
  ASSERT_TRUE(gui.wait_for_text("Line 3 pumps", 20s, "hint")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
  ASSERT_TRUE(gui.wait_for_text("Give the subscription a name.", 20s)) << read_file(gui.ui_trace_file());
  // Enter refused again and the name typed at once, in one burst with no delay: no key is lost.
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "--delay", "0", "Return", "type", "--delay", "0", "Pumps"}));
  EXPECT_TRUE(gui.wait_for_text("Pumps", 20s, "field")) << "the field lost keys after Enter\n"
                                                         << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Give the subscription a name.", 20s)) << read_file(gui.ui_trace_file());
}

// The tree row labelled `label`: its glyph (the icon text left of the label on its line) and the
// texts right of the label on its line; nothing while no such row is drawn. With `at_x`, only a
// label starting there (a sibling of a row found before) counts.
struct DrawnRow {
  double x = 0;
  std::string glyph;
  std::vector<std::string> after;
};
std::optional<DrawnRow> drawn_row(const std::vector<korv_test::TraceText>& trace, std::string_view label,
                                  std::optional<double> at_x = std::nullopt) {
  const korv_test::TraceText* row = nullptr;
  for (const auto& t : trace)
    if (t.role == "tree-row" && t.font != "icons" && t.text == label && (!at_x || std::abs(t.x - *at_x) <= 1)) row = &t;
  if (row == nullptr) return std::nullopt;
  DrawnRow out{row->x, {}, {}};
  for (const auto& t : trace) {
    if (t.role != "tree-row" || std::abs(t.centre_y() - row->centre_y()) > 2) continue;
    if (t.font == "icons" && t.x < row->x && row->x - t.x < 40) out.glyph = t.text;
    else if (t.font != "icons" && t.x > row->x) out.after.push_back(t.text);
  }
  return out;
}

// Objects and the plant's folders below it draw the folder glyph and the "FolderType" chip though
// no one read FolderType's node; the Server object keeps the box and names its own type.
TEST(GuiOpcuaBrowse, FolderRowsShowTheFolderGlyphAndEveryObjectItsType) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_TRUE(open_objects(gui, window, "Folder2500")) << read_file(gui.ui_trace_file());
  const std::string folder(vantry::icon_glyph("folder").view());
  const std::string box(vantry::icon_glyph("box").view());
  const auto shows = [](const std::optional<DrawnRow>& row, const std::string& glyph, std::string_view chip) {
    return row && row->glyph == glyph && std::ranges::find(row->after, chip) != row->after.end();
  };
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        const auto first = drawn_row(trace, "Folder2500");
        return shows(drawn_row(trace, "Objects"), folder, "FolderType") && shows(first, folder, "FolderType") && shows(drawn_row(trace, "Line1", first->x), folder, "FolderType") &&
               shows(drawn_row(trace, "Server", first->x), box, "ServerType");
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_browse_folder_rows");
}

// A NodeId typed whole in the Browse panel's search, three folders below any browse so far:
// the one node is offered ("1 match") and Enter opens its page.
TEST(GuiOpcuaBrowse, AWholeNodeIdFindsAnUnbrowsedNodeAndEnterOpensIt) {
  ConnectedPlant plant({"--tree", "30"});
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "Address space", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  const auto hint = text_starting(gui, "Browse name, NodeId", "", 60s);
  ASSERT_TRUE(hint) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(window, hint->centre_x(), hint->centre_y()));
  gui.run({"xdotool", "type", "--delay", "40", "nsu=urn:korvel:test:plant;s=T1.1.1.A"});
  EXPECT_TRUE(gui.wait_for_text("1 match", 60s)) << read_file(gui.ui_trace_file());
  // The row names the node by its NodeId until the engine has read it, then by its name.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tree-row" && (t.text.starts_with("ns=2;s=T1.1.1.A") || t.text == "T1.1.1.A")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "Return"});
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tab" && t.text.find("T1.1.1.A") != std::string::npos) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_browse_typed_node");
}

}  // namespace
