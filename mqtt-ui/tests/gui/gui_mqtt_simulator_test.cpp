// The MQTT simulator page in the program under Xvfb: "Start the MQTT simulator" run from the
// palette on a fresh configuration starts the bench broker and opens its page, which shows
// what it serves and its faults pane; its edge node is never shown dead on the first start.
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

// On a first start the workbench's session subscribes after the bench edge node's NBIRTH, so
// it sees only data: the node is unknown until a birth or a death says otherwise, never dead.
TEST(GuiMqttSimulator, TheBenchEdgeNodeIsNeverShownDeadOnFirstStart) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Start the MQTT simulator")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "Serving mqtt://127.0.0.1:", 60s)) << read_file(gui.ui_trace_file());
  open_explorer_page(gui, *window, "MQTT simulator", "Sparkplug");
  // The grid lists the node once its first message came in; the notice or the Online badge
  // tells which of its messages the session saw first.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("bench-edge: no birth seen yet.") != std::string::npos || t.text == "Online") return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  // Frames keep coming with DDATA; none of them says Dead or DDEATH.
  for (int i = 0; i < 20; ++i) {
    const auto mark = gui.frame_mark();
    ASSERT_TRUE(gui.wait_for_frame_after(mark));
    for (const auto& t : gui.trace()) {
      EXPECT_EQ(t.text.find("Dead"), std::string::npos) << t.text;
      EXPECT_EQ(t.text.find("DDEATH"), std::string::npos) << t.text;
      EXPECT_EQ(t.text.find("is dead"), std::string::npos) << t.text;
    }
    if (HasFailure()) break;
  }
  gui.screenshot(*window, "gui_mqtt_simulator_sparkplug");
  close_by_window_manager(gui);
}

}  // namespace
