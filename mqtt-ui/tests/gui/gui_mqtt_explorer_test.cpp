// An MQTT connection in the explorer and the Browse panel of the program under Xvfb: the
// connection's row opens on its pages, the connection menu's "Browse topics" shows the topic
// tree of what mosquitto delivered, and a topic's "Copy topic" puts it on the clipboard, where
// xclip reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

TEST(GuiMqttExplorer, TheConnectionsPagesTheBrowseTreeAndCopyTopic) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  for (const char* topic : {"site/line1/temp", "site/line1/hum", "site/line2/state"}) {
    ASSERT_TRUE(publish(broker, {"-t", topic, "-m", "21.5", "-r"}));
  }
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  for (const char* child : {"Session", "Topics", "Sparkplug", "Packets", "Subscriptions"})
    EXPECT_TRUE(gui.wait_for_text(child, 60s, "tree-row")) << child << "\n" << read_file(gui.ui_trace_file());

  ASSERT_TRUE(secondary_click(gui, *window, "E2E broker", "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Browse topics", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Topic level", 60s)) << read_file(gui.ui_trace_file());
  // The tree of levels: "site" with "line1" and "line2", open by default on so few topics.
  for (const char* level : {"site", "line1", "line2", "temp", "hum"})
    EXPECT_TRUE(gui.wait_for_text(level, 60s, "tree-row")) << level << "\n" << read_file(gui.ui_trace_file());
  // A retained topic's row: its pin (U+E259 of the icon font) and the payload's preview.
  const auto temp = gui.wait_for_text("temp", 60s, "tree-row");
  ASSERT_TRUE(temp);
  std::vector<std::string> trail;
  for (const auto& t : gui.trace())
    if (t.id == temp->id && t.x > temp->x) trail.push_back(t.text);
  EXPECT_NE(std::find(trail.begin(), trail.end(), "\xEE\x89\x99"), trail.end()) << read_file(gui.ui_trace_file());
  EXPECT_NE(std::find(trail.begin(), trail.end(), "21.5"), trail.end()) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_explorer_browse");

  ASSERT_TRUE(secondary_click(gui, *window, "temp", "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Open topic", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Copy topic", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  const std::string clip = clipboard_when(gui, [](const std::string& c) { return c == "site/line1/temp"; });
  EXPECT_EQ(clip, "site/line1/temp");
  close_by_window_manager(gui);
}

}  // namespace
