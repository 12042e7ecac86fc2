// The session page of a connected mosquitto connection in the program under Xvfb: opened
// through the palette as a user does, it shows the revised keep alive, the negotiation table
// and the timeline.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

TEST(GuiMqttSession, TheSessionPageShowsTheNegotiationAndTheTimeline) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker", "allow_anonymous true\nmax_keepalive 30\nmax_qos 1\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  save_e2e_connection(gui, broker.port());
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", 60s);
  ASSERT_TRUE(window) << window.error();
  open_through_palette(gui, *window, "E2E broker");
  ASSERT_TRUE(broker.wait_log("as korvel-e2e (p5, c1, k60)", 60s)) << broker.log();
  EXPECT_TRUE(gui.wait_for_text("CONNECT \xE2\x86\x92 CONNACK", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Session timeline", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Keep-alive revised: 60 \xE2\x86\x92 30 s.", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("requested 60 s \xC2\xB7 revised", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Server Keep Alive 30 s", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_session");
  close_by_window_manager(gui);
}

}  // namespace
