// The connection form in the program under Xvfb: the shell's New connection with MQTT chosen
// opens "New connection" on General; a click on "Broker" shows its fields; Escape closes it
// and nothing is saved.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

TEST(GuiMqttConnectionForm, OpensOnGeneralShowsBrokerAndEscapeSavesNothing) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "New connection", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "New connection", 60s, "button")) << read_file(gui.ui_trace_file());
  // The chooser settles (it fades in) before its row is clicked.
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", {}, "Line B broker")) << read_file(gui.ui_trace_file());

  // General: the Name field with its placeholder, the colour swatches' hint, the section list.
  ASSERT_TRUE(gui.wait_for_text("Line B broker", 60s)) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const korv_test::TraceText& t) {
    return t.text == "New connection" && t.role != "button";
  })) << "the dialog's title\n" << read_file(gui.ui_trace_file());
  for (const char* shown : {"General", "Broker", "Identity", "Advanced", "Name", "Color", "MQTT 5"})
    EXPECT_TRUE(gui.wait_for_text(shown, 60s)) << shown << "\n" << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui_mqtt::wait_for_text_holding(gui, "Broker URL", 500ms));
  // The dialog fades in too.
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Broker", {}, "Broker URL")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Broker URL", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("mqtts://broker.example.com:8883", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Line B broker", 60s)) << "General is no longer shown";

  gui.run({"xdotool", "windowactivate", "--sync", *window});
  gui.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("Broker URL", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::wait_until([&] { return fs::exists(gui.config_dir() / "mqtt" / "connections.json"); }, 2s))
      << "nothing is saved";
  gui_mqtt::close_by_window_manager(gui);
}

}  // namespace
