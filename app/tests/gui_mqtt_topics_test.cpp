// The topics page in the program under Xvfb: four topics published through mosquitto are
// listed once the explorer's "Topics" row is clicked, and the inspector shows the first one
// with its payload strip.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;
namespace fs = std::filesystem;

// Writes "e2e" with a subscription to "#", so the session receives what is published.
void save_subscribed_connection(const korv_test::GuiSession& gui, int port) {
  const fs::path mqtt = gui.config_dir() / "mqtt";
  fs::create_directories(mqtt);
  std::ofstream out(mqtt / "connections.json");
  out << "{\"version\": 1, \"connections\": [{\"id\": \"e2e\", \"name\": \"E2E broker\", \"color\": \"#C9912C\", "
         "\"site\": \"bench\", \"url\": \"mqtt://127.0.0.1:"
      << port << "\", \"client_id\": \"korvel-e2e\", \"subs\": [{\"id\": 1, \"filter\": \"#\", \"qos\": 1}]}]}";
}

TEST(GuiMqttTopics, TheExplorersTopicsRowOpensThePageAndItsInspector) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  save_subscribed_connection(gui, broker.port());
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", 30s);
  ASSERT_TRUE(window) << window.error();
  open_through_palette(gui, *window, "E2E broker");
  ASSERT_TRUE(broker.wait_log("as korvel-e2e", 20s)) << broker.log();
  ASSERT_TRUE(broker.wait_log("korvel-e2e 1 #", 20s)) << broker.log();
  for (const char* topic : {"site/line1/temp", "site/line1/hum", "site/line2/text", "site/line2/state"}) {
    const auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-m", "{\"v\":1}"});
    ASSERT_EQ(r.status.code, 0) << r.err;
  }
  // The connection's explorer row opens by its chevron, the first glyph of the row.
  std::optional<korv_test::TraceText> row;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tree-row" && t.text.starts_with("E2E broker")) row = t;
        return row.has_value();
      },
      20s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> chevron;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.id == row->id && (!chevron || t.x < chevron->x)) chevron = t;
  if (!gui.wait_for_text("Topics", 2s, "tree-row")) {
    ASSERT_TRUE(chevron) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_at(*window, chevron->centre_x(), static_cast<int>(chevron->y + chevron->h / 2)));
  }
  ASSERT_TRUE(gui.click_text(*window, "Topics", 20s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "4 topics", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Payload", 10s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Decoded", 5s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_topics_page");
  close_by_window_manager(gui);
}

}  // namespace
