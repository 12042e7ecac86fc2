// The OPC UA connections import and export dialog of the real front end under Xvfb, opened from
// the palette: a read of an empty path, and of a folder, puts the operating system's own words
// right after "Could not read the file: ".
#include <gtest/gtest.h>

#include "gui_opcua.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

TEST(GuiOpcuaTransfer, AFailedReadGivesTheSystemsReason) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  auto opened = korv_test::open_korvel(gui, {}, "OPC UA simulator", 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "Import / export OPC UA connections"))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Import / export connections", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "Import", "", "Read file")) << read_file(gui.ui_trace_file());

  // The path empty (the Import side opens with its hint only): the system's words alone, with
  // no doubled ": ".
  ASSERT_TRUE(gui.wait_for_text("/path/to/connections.json", 60s, "hint")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Read file", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Could not read the file", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Could not read the file: No such file or directory", 5s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, ": : ")) << read_file(gui.ui_trace_file());

  // A folder: its path is not repeated before the reason.
  const std::string folder = gui.root().string();
  ASSERT_TRUE(gui.click_text(window, "/path/to/connections.json", 60s, "hint")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  korv_test::window_keys(gui, window, {"type", "--delay", "40", folder});
  ASSERT_TRUE(gui.wait_for_text(folder, 20s, "field")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Read file", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Is a directory", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Could not read the file: Is a directory", 5s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_transfer_read_failed");
}

}  // namespace
