// The compact layout under Xvfb at 900 x 700, with no window manager to hold the window at its
// minimum: the floating explorer lies over the welcome page and takes the clicks inside it.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiCompact, AFloatingExplorerRowTakesItsClick) {
  korv_test::GuiSession gui({.window_manager = false, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 30s);
  ASSERT_TRUE(window) << window.error();
  gui.run({"xdotool", "windowsize", "--sync", *window, "900", "700"});
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.window_size(*window) == korv_test::GuiSession::Size{900, 700}; }, 10s));
  // A frame at the new size: the status bar along the new bottom edge.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto t = gui.wait_for_text("11 of 14 connected", 1s, "status");
        return t && t->y > 670 && t->y < 700;
      },
      15s))
      << read_file(gui.ui_trace_file());
  // The welcome page's items lie under the explorer there.
  const auto under = gui.wait_for_text("New connection", 10s, "button");
  ASSERT_TRUE(under) << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(gui.click_text(*window, "Bench", 15s, "tree-row"));
  ASSERT_TRUE(gui.click_text(*window, "Bench RS-485MB", 15s, "tree-row")) << read_file(gui.ui_trace_file());
  // The connection opens in the explorer; nothing of the welcome page under it answers.
  EXPECT_TRUE(gui.wait_for_text("ttyUSB0", 15s, "tree-row")) << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(800ms);
  const auto trace = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(trace, "What does it speak? You can switch later in the dialog."), nullptr);
  gui.screenshot(*window, "gui_compact");
}

}  // namespace
