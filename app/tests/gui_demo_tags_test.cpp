// The Tags view's gateway check under Xvfb with the demo front ends: opened from the command
// palette, the Gateway check shows the mismatch and stale words, the banner, and the inspector
// of the mismatching pair with the decoding the gateway published; in a window too narrow for the
// tables' "More actions" column, a right click on a row still opens that row's menu.
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

bool contains(const korv_test::GuiSession& gui, std::string_view part) {
  for (const auto& t : gui.trace())
    if (t.text.find(part) != std::string::npos) return true;
  return false;
}

TEST(GuiDemoTags, GatewayCheckShowsTheMismatch) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open the project's tags")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Gateway check")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("mismatch")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("stale"));
  EXPECT_TRUE(korv_test::wait_until([&] { return contains(gui, "1 of 5 pairs disagree."); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(contains(gui, "Cold room 2 energy"));
  EXPECT_TRUE(contains(gui, "= published"));
  gui.screenshot(*window, "gui_demo_tags");
}

// At 960 points with the explorer open, both tables are wider than their area and the "More
// actions" chips lie past its right edge; a right click on a row opens the row's menu where
// the pointer is, and its entries act.
TEST(GuiDemoTags, RightClickOpensTheMenuOfARowWhoseChipIsOutOfView) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags", 60s);
  ASSERT_TRUE(window) << window.error();
  gui.run({"xdotool", "windowsize", "--sync", *window, "960", "800"});
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.window_size(*window) == korv_test::GuiSession::Size{960, 800}; }, 60s));
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open the project's tags")) << read_file(gui.ui_trace_file());
  auto row = gui.wait_for_settled_text("cold_room_3.temp", 60s, "cell");
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *row, 0, 0, 60s, 3)) << read_file(gui.ui_trace_file());
  auto copy = gui.wait_for_text("Copy address", 60s, "menu-item");
  ASSERT_TRUE(copy) << read_file(gui.ui_trace_file());
  // The menu stands at the pointer, under the row it belongs to.
  EXPECT_NEAR(copy->x, row->centre_x(), 60);
  EXPECT_GT(copy->y, row->y);
  ASSERT_TRUE(gui.click_on(*window, *copy)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Address copied", 60s, "toast")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Copy address")) << "the menu stayed open";

  // The pair table likewise; Escape closes the menu.
  ASSERT_TRUE(gui.click_text(*window, "Gateway check")) << read_file(gui.ui_trace_file());
  auto pair = gui.wait_for_settled_text("Cold room 2 energy", 60s, "cell");
  ASSERT_TRUE(pair) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *pair, 0, 0, 60s, 3)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Delete\xE2\x80\xA6", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::window_keys(gui, *window, {"key", "Escape"}));
  EXPECT_TRUE(gui.wait_for_text_gone("Delete\xE2\x80\xA6")) << "Escape left the menu open";
  gui.screenshot(*window, "gui_demo_tags_narrow");
}

}  // namespace
