// The MQTT simulator page in the program under Xvfb: "Start the MQTT simulator" run from the
// palette on a fresh configuration starts the bench broker and opens its page, which shows
// what it serves and its faults pane.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

TEST(GuiMqttSimulator, ThePaletteStartsTheSimulatorAndOpensItsPage) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Start the MQTT simulator")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Serving mqtt://127.0.0.1:", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Faults apply at once", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "this session", 60s)) << "the workbench's own session is served";
  gui.screenshot(*window, "gui_mqtt_simulator");
  close_by_window_manager(gui);
}

}  // namespace
