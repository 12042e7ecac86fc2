// The MQTT share of the frame decoder in the program under Xvfb: the short PUBACK of MQTT 5
// pasted as hex reads as the decoder sample describes it.
#include <gtest/gtest.h>

#include <thread>

#include "gui_mqtt.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

TEST(GuiMqttPackets, TheDecoderReadsTheShortPuback) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  save_e2e_connection(gui, broker.port());
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", 30s);
  ASSERT_TRUE(window) << window.error();
  paste_into_decoder(gui, *window, "40 02 47 19");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(wait_for_text_holding(gui, "MQTT 5 \xC2\xB7 PUBACK", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Remaining Length 2 matches", 10s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Success is implied", 10s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_packets_decoder");
  close_by_window_manager(gui);
}

}  // namespace
