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
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "Bench", 15s, "tree-row"));
  ASSERT_TRUE(gui.click_text(*window, "Bench RS-485MB", 15s, "tree-row"));
  // The row menu opens on a secondary click on the row.
  const auto menu_on = [&](const std::string& row) {
    const auto r = gui.wait_for_text(row, 15s, "tree-row");
    if (!r) return false;
    gui.run({"xdotool", "mousemove", "--sync", "--window", *window, std::to_string(r->centre_x()),
             std::to_string(r->centre_y())});
    std::this_thread::sleep_for(150ms);
    gui.run({"xdotool", "click", "3"});
    return true;
  };
  ASSERT_TRUE(menu_on("EEV controller")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Open", 15s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("unit 41 \xC2\xB7 EEV controller", 15s, "tab")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Record this connection", 10s)) << "the menu stayed open";
  // The top bar's connection button now carries the connection's badge with its initials.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == "BR" && t.y < 30) return true;
        return false;
      },
      10s))
      << read_file(gui.ui_trace_file());

  ASSERT_TRUE(menu_on("EEV controller"));
  ASSERT_TRUE(gui.click_text(*window, "Record this connection", 15s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("REC ")) return true;
        return false;
      },
      15s))
      << read_file(gui.ui_trace_file());
}

}  // namespace
