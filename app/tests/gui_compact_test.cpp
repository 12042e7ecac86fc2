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
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  gui.run({"xdotool", "windowsize", "--sync", *window, "900", "700"});
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.window_size(*window) == korv_test::GuiSession::Size{900, 700}; }, 60s));
  // A frame at the new size: the status bar along the new bottom edge.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto t = gui.wait_for_text("11 of 14 connected", 1s, "status");
        return t && t->y > 670 && t->y < 700;
      },
      60s))
      << read_file(gui.ui_trace_file());
  // The welcome page's items lie under the explorer there.
  const auto under = gui.wait_for_text("New connection", 60s, "button");
  ASSERT_TRUE(under) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Bench", 60s, "tree-row"));
  ASSERT_TRUE(gui.click_text(*window, "Bench RS-485MB", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  // The connection opens in the explorer; nothing of the welcome page under it answers.
  EXPECT_TRUE(gui.wait_for_text("ttyUSB0", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  // A press that reached the welcome page would show its chooser within moments; none comes.
  EXPECT_FALSE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 2s));
  const auto trace = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(trace, "What does it speak? You can switch later in the dialog."), nullptr);
  gui.screenshot(*window, "gui_compact");
}

}  // namespace
