// The real MQTT front end in the program under Xvfb: a saved connection opened through the
// palette connects to mosquitto as saved, the decoder still reads an MQTT 5.0 CONNECT, and a
// window-manager close with the session connected ends the program cleanly.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;
namespace fs = std::filesystem;

TEST(GuiMqttConnect, ThePaletteOpensAConnectionThatConnectsAndTheDecoderReadsMqtt) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_e2e_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.wait_for_text("CONNECT \xE2\x86\x92 CONNACK", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Session", 60s, "tab")) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_connect_session");

  // The decoder page still reads a 5.0 CONNECT as MQTT.
  paste_into_decoder(gui, *window, "10 17 00 04 4D 51 54 54 05 02 00 3C 00 00 0A 6B 6F 72 76 65 6C 2D 65 32 65");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(gui.wait_for_text("25 bytes \xC2\xB7 detected MQTT 5", 60s)) << read_file(gui.ui_trace_file());
  const bool decoded = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("korvel-e2e") != std::string::npos) return true;
        return false;
      },
      60s);
  EXPECT_TRUE(decoded) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_connect_decoder");
  close_by_window_manager(gui);
}

}  // namespace
