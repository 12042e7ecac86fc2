// The topics page of a live session in the headless shell against mosquitto and a
// second, independent MQTT 5 publisher (paho-mqtt): the segments and their counts, the header,
// the rates under a fixed clock, the inspector's rows and properties, the payload pane, the
// chart bar and the publish box, the binary topic's text view and the filters.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "views/page_state.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PageKind;
using mqtt::ui::TopicsPageState;

// The text painted right of `label` on its line, nearest first: a segment's count.
std::optional<std::string> beside(std::string_view label) {
  // Looks up the label, then takes the nearest text that starts at or after its right edge, within
  // 3 units of its height. The result is empty when the label is not painted or nothing stands to
  // its right.
  const vantry::DrawRecord* at = vantry::kit_find_text(label);
  if (!at) return std::nullopt;
  const vantry::DrawRecord* best = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && std::abs(r.min.y - at->min.y) < 3 && r.min.x >= at->max.x &&
        (!best || r.min.x < best->min.x))
      best = &r;
  return best ? std::optional<std::string>(best->text) : std::nullopt;
}

// `app` must come before `broker`, which builds its folder from app.dir. sys_interval 1 makes the
// broker publish its $SYS topics each second, so their count is above zero without a long wait.
struct TopicsPage {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\nsys_interval 1\n"};

  void pub(std::vector<std::string> args) {
    std::vector<std::string> cmd{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "mqttv5"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    // The long limit leaves room for the repeated publish below, which takes about half a minute.
    const auto r = korv_test::run_capture(cmd, {}, std::chrono::seconds(120));
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  }
  // The payload is exactly 32 bytes, the size that the inspector and the payload pane are expected
  // to show. Changing the text or the properties changes those checks too.
  std::vector<std::string> temp_message() const {
    return {"-t", "site/line1/temp", "-r", "-q", "1", "-m", "{\"ts\":1700000000000,\"temp\":21.5}",
            "-D", "publish", "content-type", "application/json", "-D", "publish", "user-property", "a", "b",
            "-D", "publish", "message-expiry-interval", "60"};
  }
  // Starts the host on the topics page of "e2e", whose "#" keeps RETAIN as published.
  void open() {
    EXPECT_TRUE(broker.ready()) << broker.log();
    auto profile = broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e");
    profile.subs[0].rap = true;
    app.save({profile});
    app.start();
    app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::topics, "e2e")});
    EXPECT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  }
  TopicsPageState& state() { return std::get<TopicsPageState>(app.mqtt->page_state("e2e", PageKind::topics)); }
  std::size_t topics_seen() {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::size_t {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      std::size_t n = 0;
      // Only names under site/ count, so the $SYS topics that keep arriving do not disturb the
      // waits.
      if (s)
        for (const auto& [name, t] : s->topics) n += name.starts_with("site/") ? 1 : 0;
      return n;
    });
  }
  // Returns a copy of the arrival times, or an empty list when there is no session or topic. `s`
  // is tested before the iterator is compared, since without a session that iterator is only a
  // default value.
  std::deque<std::int64_t> arrivals(const std::string& topic) {
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      auto it = s ? s->topics.find(topic) : decltype(s->topics.end()){};
      return s && it != s->topics.end() ? it->second.arrivals : std::deque<std::int64_t>{};
    });
  }
  // Frames at the real time, so ages and rates read as the engine stamped.
  void frames_now(int n = 3) {
    for (int i = 0; i < n; ++i) {
      // The clock is set anew for each frame because drawing does not advance it to the real time.
      // A test that needs a fixed clock must call h.frame itself, as this function would overwrite
      // it.
      app.h.wall = real_now_ms();
      app.h.frame(true);
    }
  }
};

TEST(MqttTopicsLive, SegmentsRowsInspectorAndFilters) {
  TopicsPage page;
  page.open();
  const auto dir = page.app.dir / "payloads";
  std::filesystem::create_directories(dir);
  {
    std::ofstream bin(dir / "bad.bin", std::ios::binary);
    // The length is passed explicitly and the file is opened in binary mode, so exactly 12 bytes
    // are written.
    bin << std::string("\xC3\x28\xFF\xFE\x80\x81\xC0\xAF\xED\xA0\x80\xF8", 12);
  }
  page.pub(page.temp_message());
  page.pub({"-t", "site/line1/hum", "-m", "{\"hum\":40}"});
  page.pub({"-t", "site/line2/text", "-m", "hello"});
  page.pub({"-t", "site/bin", "-f", (dir / "bad.bin").string()});
  ASSERT_TRUE(page.app.frames_until([&] { return page.topics_seen() == 4; })) << page.broker.log();
  auto repeats = page.temp_message();
  // With the message sent before, this makes 16 arrivals. Fifteen messages 2 seconds apart have 14
  // gaps, so they span about 28 seconds and still fit into the 30 second window of the rate.
  repeats.insert(repeats.end(), {"--repeat", "15", "--repeat-delay", "2"});
  page.pub(repeats);
  ASSERT_TRUE(page.app.frames_until([&] { return page.arrivals("site/line1/temp").size() >= 16; }));

  page.state().selected = "site/line1/temp";
  page.frames_now();
  // All counts temp, hum, text and bin; JSON counts temp and hum; Retained counts only temp, which
  // was sent with -r.
  EXPECT_EQ(beside("All"), "4");
  EXPECT_EQ(beside("JSON"), "2");
  EXPECT_EQ(beside("Retained"), "1");
  // A filter of "#" does not match topics that begin with $, so these come in through the other of
  // the two subscriptions.
  const auto sys = beside("$SYS");
  ASSERT_TRUE(sys);
  EXPECT_GT(std::stoul(*sys), 0u) << "sys_interval 1 publishes $SYS topics";
  EXPECT_TRUE(page.app.shown("4 topics"));
  EXPECT_TRUE(painted_holding(" msg/s in \u00b7 2 subscriptions"));

  // A fixed clock that holds the last 15 arrivals in the 30 s window: 15 / 30 s.
  const auto a = page.arrivals("site/line1/temp");
  // a[size - 15] is the first of the last 15 arrivals. Put 29,999 ms in the past, it is just
  // inside the window while the single message sent earlier falls out, so the rate is 15 / 30 =
  // 0.50.
  page.app.h.wall = a[a.size() - 15] + 29'999;
  page.app.h.frame(true);
  page.app.h.frame(true);
  EXPECT_TRUE(page.app.shown("0.50")) << "msg/s of site/line1/temp";
  EXPECT_TRUE(painted_holding("1 \u00b7 RETAIN 1 \u00b7 the broker's retained copy"));
  EXPECT_TRUE(page.app.shown("Subscriptions"));
  EXPECT_TRUE(page.app.shown("1 #"));
  EXPECT_TRUE(page.app.shown("Content Type"));
  // The number behind the value is the property's identifier in MQTT 5: 0x03 for Content Type and
  // 0x26 for User Property.
  EXPECT_TRUE(painted_holding("\"application/json\" 0x03"));
  EXPECT_TRUE(page.app.shown("User Property"));
  EXPECT_TRUE(painted_holding(" 0x26"));
  EXPECT_TRUE(painted_holding("JSON \u00b7 32 B"));
  EXPECT_TRUE(page.app.shown("last 2 min \u00b7 $.temp"));
  EXPECT_TRUE(page.app.shown("32 bytes \u00b7 JSON, Content Type application/json"));

  // The status bar's "Payload view" and the inspector's segment are one choice.
  page.state().selected = "site/bin";
  // The choice is first made from the status bar and read in the page state, then made in the
  // inspector and read back from the status bar, so both directions are covered.
  page.app.front->set_notation("text");
  page.frames_now();
  EXPECT_TRUE(page.app.shown("Not UTF-8: 12 bytes of binary. Pick Decoded or Hex.")) << "Text picked in the status bar";
  EXPECT_EQ(page.state().payload_view, mqtt::ui::PayloadView::text);
  ASSERT_TRUE(page.app.click("Hex")) << "the inspector's segment";
  page.frames_now();
  // notation_choice() can be empty, so it is checked before it is read.
  ASSERT_TRUE(page.app.front->notation_choice());
  EXPECT_EQ(page.app.front->notation_choice()->current, "hex") << "the status bar reads what the inspector shows";
  EXPECT_FALSE(page.app.shown("Not UTF-8: 12 bytes of binary. Pick Decoded or Hex."));
  page.app.front->set_notation("decoded");
  page.frames_now();
  EXPECT_TRUE(page.app.shown("binary \u00b7 12 B"));
  EXPECT_FALSE(painted_holding("neither JSON nor text")) << "Decoded: the empty text block";

  // The filter matches temp and hum but not line2/text or bin, which leaves 2 of the 4 topics.
  page.state().filter = "site/line1/#";
  page.frames_now();
  EXPECT_TRUE(page.app.shown("MQTT wildcards: + one level, # the rest"));
  EXPECT_TRUE(page.app.shown("2 topics"));
  // In MQTT a # may stand only at the end of a filter, so this one matches no topic and the page
  // has to say so.
  page.state().filter = "a/#/b";
  page.frames_now();
  EXPECT_TRUE(page.app.shown("Nothing received matches a/#/b."));
  page.app.exit();
}

TEST(MqttTopicsLive, ASecondPublishersPropertiesAreListed) {
  TopicsPage page;
  page.open();
  // The arguments after the port are the topic, the payload, the response topic and the
  // correlation data, which the checks below look for under their MQTT 5 names.
  const auto r = korv_test::run_capture({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/paho_publish.py",
                                         std::to_string(page.broker.port()), "site/paho", "{\"v\":1}", "site/reply",
                                         "00ff10"},
                                        {}, std::chrono::seconds(60));
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.out << r.err;
  // One topic is expected, not two: site/reply is only named in a property and nothing is
  // published on it.
  ASSERT_TRUE(page.app.frames_until([&] { return page.topics_seen() == 1; })) << page.broker.log();
  page.state().selected = "site/paho";
  page.frames_now();
  EXPECT_TRUE(page.app.shown("Response Topic"));
  EXPECT_TRUE(painted_holding("\"site/reply\" 0x08"));
  EXPECT_TRUE(page.app.shown("Correlation Data"));
  EXPECT_TRUE(painted_holding(" 0x09"));
  page.app.exit();
}

}  // namespace
