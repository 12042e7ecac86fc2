// The topics page in the program under Xvfb: four topics published through mosquitto are
// listed once the explorer's "Topics" row is clicked, and the inspector shows the first one
// with its payload strip.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

TEST(GuiMqttTopics, TheExplorersTopicsRowOpensThePageAndItsInspector) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(broker.wait_log("as korvel-e2e", 60s)) << broker.log();
  for (const char* topic : {"site/line1/temp", "site/line1/hum", "site/line2/text", "site/line2/state"}) {
    ASSERT_TRUE(publish(broker, {"-t", topic, "-m", "{\"v\":1}"}));
  }
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Topics", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "4 topics", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Payload", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Decoded", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_topics_page");
  close_by_window_manager(gui);
}

}  // namespace
