// The decoder page under Xvfb: opened from the command palette, the seeded Modbus sample
// decoded, then bytes typed into the paste box that no protocol recognises.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

TEST(GuiDemoDecoder, PaletteSampleAndPastedBytes) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  korv_test::open_decoder_page(gui, *window);
  const auto caption = gui.wait_for_text("45 bytes \xC2\xB7 detected Modbus RTU", 60s);
  ASSERT_TRUE(caption) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  // A parameter row reads "name:value" in the trace.
  for (const char* text : {"RTU frame \xC2\xB7 CRC ok", "unit:10", "function:03 Read Holding Registers", "byte count:40",
                           "CRC:E0 15"})
    EXPECT_NE(korv_test::find_trace_text(trace, text), nullptr) << text;
  gui.screenshot(*window, "gui_demo_decoder_sample");

  // The paste box stands right above its caption.
  ASSERT_TRUE(korv_test::edit_text(gui, *window, *caption, "1E 83 02 F1 36", 0,
                                   static_cast<int>(caption->y) - 30 - caption->centre_y(), false, false));
  // The empty state wraps its text: the trace holds the lines joined by line breaks.
  const std::string none =
      "None of Modbus, OPC UA or MQTT recognises these bytes. Pick a mode above to see where they fail.";
  const bool found = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          std::string joined = t.text;
          std::erase(joined, '\n');
          if (joined == none) return true;
        }
        return false;
      },
      60s);
  EXPECT_TRUE(found) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_demo_decoder_pasted");
}

}  // namespace
