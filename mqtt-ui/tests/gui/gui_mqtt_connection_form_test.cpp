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
  auto window = korv_test::open_korvel(gui, {}, "New connection", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "New connection", 15s, "button")) << read_file(gui.ui_trace_file());
  // The chooser settles (it fades in) before its row is clicked.
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 15s))
      << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(gui.click_text(*window, "MQTT", 15s)) << read_file(gui.ui_trace_file());

  // General: the Name field with its placeholder, the colour swatches' hint, the section list.
  ASSERT_TRUE(gui.wait_for_text("Line B broker", 15s)) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const korv_test::TraceText& t) {
    return t.text == "New connection" && t.role != "button";
  })) << "the dialog's title\n" << read_file(gui.ui_trace_file());
  for (const char* shown : {"General", "Broker", "Identity", "Advanced", "Name", "Color", "MQTT 5"})
    EXPECT_TRUE(gui.wait_for_text(shown, 5s)) << shown << "\n" << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui_mqtt::wait_for_text_holding(gui, "Broker URL", 500ms));
  std::this_thread::sleep_for(600ms);  // the dialog settles too

  ASSERT_TRUE(gui.click_text(*window, "Broker", 15s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Broker URL", 15s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("mqtts://broker.example.com:8883", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Line B broker", 5s)) << "General is no longer shown";

  gui.run({"xdotool", "windowactivate", "--sync", *window});
  gui.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("Broker URL", 15s)) << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(gui.config_dir() / "mqtt" / "connections.json")) << "nothing is saved";
  gui_mqtt::close_by_window_manager(gui);
}

}  // namespace
