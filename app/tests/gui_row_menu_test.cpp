// A connection's child rows under Xvfb: "Open" and "Record this connection" from a device
// row's menu open its tab and start the recording, as the same items on the connection's row
// do; the top bar then shows the connection's badge.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiRowMenu, DeviceRowMenuOpensAndRecords) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "Bench", 60s, "tree-row"));
  ASSERT_TRUE(gui.click_text(*window, "Bench RS-485MB", 60s, "tree-row"));
  // The row menu opens on a secondary click on the row.
  const auto menu_on = [&](const std::string& row) {
    const auto r = gui.wait_for_text(row, 60s, "tree-row");
    if (!r) return false;
    return gui.click_on(*window, *r, 0, 0, 60s, 3).has_value();
  };
  ASSERT_TRUE(menu_on("EEV controller")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Open", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("unit 41 \xC2\xB7 EEV controller", 60s, "tab")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Record this connection", 60s)) << "the menu stayed open";
  // The top bar's connection button now carries the connection's badge with its initials.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == "BR" && t.y < 30) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());

  ASSERT_TRUE(menu_on("EEV controller"));
  ASSERT_TRUE(gui.click_text(*window, "Record this connection", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("REC ")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
}

}  // namespace
