// The packets page and the MQTT share of the frame decoder in the program under Xvfb: a
// received PUBLISH selected in the grid, its bytes copied (xclip reads the clipboard) and
// opened in the decoder; and the short PUBACK of MQTT 5 pasted as hex reads as the decoder
// sample describes it; at 1440 points wide every column's title of the topics and packets grids
// shows between the explorer and the inspector; a recording's packets take the group segments'
// clicks under the recording's own tab strip.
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
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", 60s);
  ASSERT_TRUE(window) << window.error();
  paste_into_decoder(gui, *window, "40 02 47 19");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(wait_for_text_holding(gui, "MQTT 5 \xC2\xB7 PUBACK", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Remaining Length 2 matches", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "Success is implied", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_packets_decoder");
  close_by_window_manager(gui);
}

// Upper-case hex pairs joined by single blanks.
bool hex_pairs(const std::string& text) {
  if (text.size() < 2 || (text.size() + 1) % 3 != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i % 3 == 2 ? c != ' ' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

TEST(GuiMqttPackets, CopyHexAndOpenInDecoderOfAReceivedPublish) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(publish(broker, {"-t", "site/line1/temp", "-m", "21.5"}));

  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Packets", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  // The PUBLISH's row in the grid, by its topic.
  const auto row = wait_for_text_holding(gui, "site/line1/temp", 60s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, row->centre_x(), row->centre_y()));
  ASSERT_TRUE(gui.wait_for_text("Copy hex", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Copy hex", 60s)) << read_file(gui.ui_trace_file());
  // 0x30: PUBLISH at QoS 0; the topic's bytes, then the payload's at the end.
  const std::string topic_hex = "73 69 74 65 2F 6C 69 6E 65 31 2F 74 65 6D 70";
  const std::string clip = clipboard_when(gui, [&](const std::string& c) { return c.find(topic_hex) != std::string::npos; });
  EXPECT_TRUE(hex_pairs(clip)) << clip;
  EXPECT_TRUE(clip.starts_with("30 ")) << clip;
  EXPECT_NE(clip.find(topic_hex), std::string::npos) << clip;
  EXPECT_TRUE(clip.ends_with(" 32 31 2E 35")) << clip;
  gui.screenshot(*window, "gui_mqtt_packets_inspector");

  ASSERT_TRUE(gui.click_text(*window, "Open in Decoder \u203a", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "MQTT 5 \xC2\xB7 PUBLISH", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_packets_decoder_publish");
  close_by_window_manager(gui);
}

TEST(GuiMqttPackets, TheTopicsAndPacketsColumnsShowBesideTheInspectorAt1440) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_EQ(gui.window_size(*window).value_or(korv_test::GuiSession::Size{}).width, 1440);
  ASSERT_TRUE(publish(broker, {"-t", "site/line1/temp", "-m", "21.5"}));
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  // The topics page's inspector is titled by the topic's last level.
  ASSERT_TRUE(gui.click_text(*window, "Topics", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(column_titles_beside_inspector(gui, "temp", "last payload",
                                             {"topic", "last payload", "QoS", "msg/s", "messages", "age"}));
  gui.screenshot(*window, "gui_mqtt_topics_columns_1440");
  // The packets page's by the selected packet's type.
  ASSERT_TRUE(gui.click_text(*window, "Packets", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("topic \u00b7 summary", 60s)) << read_file(gui.ui_trace_file());
  const auto row = wait_for_text_holding(gui, "site/line1/temp", 60s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, row->centre_x(), row->centre_y()));
  EXPECT_TRUE(
      column_titles_beside_inspector(gui, "PUBLISH", "topic \u00b7 summary",
                                     {"time", "packet", "pid", "topic \u00b7 summary", "QoS", "reason", "bytes"}));
  gui.screenshot(*window, "gui_mqtt_packets_columns_1440");
  close_by_window_manager(gui);
}

TEST(GuiMqttPackets, ARecordingsPacketsTakeTheGroupClicks) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  // Record from the connection's menu; a QoS 0 PUBLISH arrives while it records.
  ASSERT_TRUE(secondary_click(gui, *window, "E2E broker", "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Record", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "REC ", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(publish(broker, {"-t", "site/line1/temp", "-m", "21.5"}));
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Packets", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "site/line1/temp", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(secondary_click(gui, *window, "E2E broker", "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Stop recording", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("REC ", 60s)) << read_file(gui.ui_trace_file());
  // The recordings list of the activity bar, then the recording.
  constexpr std::string_view recordings_glyph = "\xEE\x8D\x85";  // the icon font's circle-dot
  std::optional<korv_test::TraceText> bar_button;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.x + t.w < 40 && t.text == recordings_glyph) bar_button = t;
        return bar_button.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *bar_button)) << read_file(gui.ui_trace_file());
  const auto listed = [&] {
    std::optional<korv_test::TraceText> row;
    korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "list-row" && t.text.starts_with("e2e-")) row = t;
          return row.has_value();
        },
        60s);
    return row;
  }();
  ASSERT_TRUE(listed) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *listed)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Copy folder path", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Packets", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, " recorded \u00b7 newest first", 60s)) << read_file(gui.ui_trace_file());
  // The QoS 0 message has no acknowledgement: that group holds no packet.
  ASSERT_TRUE(gui.click_text(*window, "Acknowledgements", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("No packets match", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "All", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("No packets match", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.duplicate_ids().empty());
  gui.screenshot(*window, "gui_mqtt_packets_recorded");
  close_by_window_manager(gui);
}

}  // namespace
