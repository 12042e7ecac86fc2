// The session page's CONNECT → CONNACK table in the program under Xvfb against mosquitto: a
// value the broker granted as asked is shown in the CONNACK column (mosquitto's Topic Alias
// Maximum 10 and Receive Maximum 20), a value it changed reads as revised, and under MQTT 3.1.1
// what a 3.1.1 CONNACK cannot carry reads "absent".
#include <gtest/gtest.h>

#include <cmath>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

// The texts drawn on the table row labelled `label`, once the row shows.
std::vector<korv_test::TraceText> row_texts(const korv_test::GuiSession& gui, std::string_view label) {
  std::vector<korv_test::TraceText> row;
  korv_test::wait_until(
      [&] {
        row.clear();
        const auto texts = gui.trace();
        const korv_test::TraceText* name = korv_test::find_trace_text(texts, label);
        if (!name) return false;
        for (const auto& t : texts)
          if (std::abs(t.centre_y() - name->centre_y()) <= 3 && t.x > name->x) row.push_back(t);
        return row.size() >= 3;
      },
      60s);
  return row;
}

std::string joined(const std::vector<korv_test::TraceText>& texts) {
  std::string out;
  for (const auto& t : texts) out += "[" + t.text + "] ";
  return out;
}

TEST(GuiMqttGranted, ValuesTheBrokerGrantedAsAskedAreShown) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker", "allow_anonymous true\nmax_topic_alias 10\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  // Asked as mosquitto grants them: Topic Alias Maximum 10 and Receive Maximum 20.
  save_e2e_connection(gui, broker.port(), ", \"topic_alias_maximum\": 10, \"receive_maximum\": 20");
  auto window = open_saved_session(gui, broker, "as korvel-e2e (p5, c1, k60)");
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.wait_for_text("CONNECT \xE2\x86\x92 CONNACK", 60s)) << read_file(gui.ui_trace_file());
  for (const auto& [label, value] : {std::pair<const char*, const char*>{"Topic Alias Maximum", "10"},
                                     {"Receive Maximum", "20"}}) {
    SCOPED_TRACE(label);
    const auto row = row_texts(gui, label);
    std::size_t shown = 0;
    for (const auto& t : row) shown += t.text == value ? 1 : 0;
    EXPECT_EQ(shown, 2u) << "asked in CONNECT and granted as asked in CONNACK: " << joined(row);
    for (const auto& t : row) EXPECT_NE(t.text, "\xE2\x80\x94") << "a value the broker sent is never a dash: " << joined(row);
  }
  close_by_window_manager(gui);
}

TEST(GuiMqttGranted, ALimitTheBrokerChangedReadsRevised) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  // mosquitto answers its own Receive Maximum, 100, to the 20 asked.
  korv_test::Mosquitto broker(gui.root() / "broker", "allow_anonymous true\nmax_inflight_messages 100\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  save_e2e_connection(gui, broker.port(), ", \"receive_maximum\": 20");
  auto window = open_saved_session(gui, broker, "as korvel-e2e (p5, c1, k60)");
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.wait_for_text("100 out \xC2\xB7 20 in", 60s)) << read_file(gui.ui_trace_file());
  const auto row = row_texts(gui, "Receive Maximum");
  const korv_test::TraceText* in_effect = nullptr;
  for (const auto& t : row)
    if (t.text == "100 out \xC2\xB7 20 in") in_effect = &t;
  ASSERT_NE(in_effect, nullptr) << joined(row);
  // The emphasis of a revised row, as the Session Expiry Interval's when the broker changes it.
  EXPECT_EQ(in_effect->font, "mono-medium") << "revised, not as requested: " << joined(row);
  close_by_window_manager(gui);
}

TEST(GuiMqttGranted, UnderMqtt311WhatTheConnackCannotCarryIsAbsent) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  save_e2e_connection(gui, broker.port(), ", \"version\": 4");
  auto window = open_saved_session(gui, broker, "as korvel-e2e (p2, c1, k60)");
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.wait_for_text("CONNECT \xE2\x86\x92 CONNACK", 60s)) << read_file(gui.ui_trace_file());
  for (const char* label : {"Client Identifier", "Keep Alive", "Session Expiry Interval", "Receive Maximum",
                            "Maximum QoS", "Retain Available", "Maximum Packet Size", "Topic Alias Maximum",
                            "Wildcard Subscription", "Subscription Identifier", "Shared Subscription"}) {
    SCOPED_TRACE(label);
    const auto row = row_texts(gui, label);
    bool absent = false;
    for (const auto& t : row) {
      absent = absent || t.text == "absent";
      EXPECT_NE(t.text, "unsupported") << joined(row);
      EXPECT_NE(t.text, "0") << "not a zero the broker never sent: " << joined(row);
    }
    EXPECT_TRUE(absent) << joined(row);
  }
  close_by_window_manager(gui);
}

}  // namespace
