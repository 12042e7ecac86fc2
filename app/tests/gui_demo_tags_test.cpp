// The Tags view's gateway check under Xvfb with the demo front ends: opened from the command
// palette, the Gateway check shows the mismatch and stale words, the banner, and the inspector
// of the mismatching pair with the decoding the gateway published.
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

}  // namespace
