// An MQTT connection in the headless shell against mosquitto, as the explorer, the
// status bar, the breadcrumbs, the Problems list and the Browse panel show it.
#include <gtest/gtest.h>

#include "korv_test/mosquitto.hpp"
#include "views/browse/browse.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt_app.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;

// Reduces the notes to their texts, so that one comparison covers their number, order and wording.
std::vector<std::string> texts(const std::vector<korv::RowNote>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back(n.text);
  return out;
}

// Each call runs one mosquitto_pub to its end, and -r makes the broker keep the message. A failed
// ASSERT leaves this helper only; the calling test goes on.
void publish_retained(int port, const std::string& topic) {
  auto r = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", topic, "-m", "1", "-r"});
  ASSERT_EQ(r.status.code, 0) << r.err;
}

TEST(MqttExplorerLive, RowsNotesStatusCrumbsProblemsAndBrowse) {
  MqttApp app;
  // The limit of 30 s lies below the 60 s the client requests, so the broker revises the
  // keep-alive, which the rows, the status bar and the Problems list must all show. sys_interval 1
  // refreshes the $SYS topics every second.
  korv_test::Mosquitto broker(app.dir / "broker", "allow_anonymous true\nmax_keepalive 30\nsys_interval 1\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  app.save({broker_profile("e2e", "e2e", broker.port(), "korvel-e2e")});
  app.start();
  app.frame();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // The values arrive at different times, so one condition waits until all have settled in the
  // same frame. The size is tested first because the indexing after it needs all five rows.
  ASSERT_TRUE(app.frames_until([&] {
    const auto rows = app.mqtt->explorer_rows_of("e2e");
    return rows.size() == 5 && rows[3].cells.at(0).text != "0" && rows[4].cells.at(0).text == "2" &&
           rows[0].cells.at(0).text == "30 s" && rows[1].cells.at(0).text.find(" \xC2\xB7 0.0/s") == std::string::npos;
  })) << "the $SYS topics arrive and the subscriptions are granted";

  const auto rows = app.mqtt->explorer_rows_of("e2e");
  EXPECT_EQ(rows[0].title, "Session");
  EXPECT_EQ(rows[0].cells[0].text, "30 s");
  EXPECT_NE(rows[1].cells[0].text.find("/s"), std::string::npos) << rows[1].cells[0].text;
  EXPECT_EQ(rows[2].cells[0].text, "0");
  EXPECT_EQ(rows[4].title, "Subscriptions");
  EXPECT_EQ(rows[4].cells[0].text, "2");

  // The order counts as well: the warning about plain TCP comes before the connection state.
  EXPECT_EQ(texts(app.front->row_notes(entry_of("e2e"))),
            (std::vector<std::string>{"No TLS: plain TCP", "Connected \xC2\xB7 MQTT 5"}));

  const auto e = entry_of("e2e");
  const auto cells = app.front->status_cells(&e, mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::topics, "e2e"));
  EXPECT_EQ(cells.connection, "MQTT 5 \xC2\xB7 no TLS");
  ASSERT_EQ(cells.first.size(), 2u);
  EXPECT_TRUE(cells.first[0].text.ends_with(" msg/s")) << cells.first[0].text;
  EXPECT_TRUE(cells.first[1].text.starts_with("keep-alive 30 s")) << cells.first[1].text;
  EXPECT_EQ(cells.second.at(0).text, fmt::format("mqtt://127.0.0.1:{}", broker.port()));

  korv::ShellCtx ctx = app.h.app->shell_ctx();
  const auto crumbs = app.front->breadcrumbs(mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::topics, "e2e"), ctx);
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0].label, fmt::format("127.0.0.1:{}", broker.port()));
  EXPECT_EQ(crumbs[1].label, "Topics");

  const auto problems = app.front->problems();
  // find_problem returns a pointer into the list, so the list is kept in a variable for as long as
  // the pointer is used.
  const auto* revised = find_problem(problems, "Keep-alive revised to 30 s");
  ASSERT_TRUE(revised);
  EXPECT_EQ(revised->severity, korv::Severity::info);
  EXPECT_EQ(revised->more.at(1), "Requested 60 s") << "under the detail line";

  // Publishes topics 000 to 098, one short of the hundred that raises the problem. The wait is for
  // 098, the last one sent, so the check that follows does not run before the messages are in.
  for (int i = 0; i < 99; ++i) publish_retained(broker.port(), fmt::format("bench/storm/{:03}", i));
  ASSERT_TRUE(app.frames_until([&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      return s && s->topics.contains("bench/storm/098");
    });
  }));
  EXPECT_FALSE(find_problem(app.front->problems(), "99 retained messages"));
  // The hundredth message crosses the threshold, and the title carries the count.
  publish_retained(broker.port(), "bench/storm/099");
  ASSERT_TRUE(app.frames_until([&] { return find_problem(app.front->problems(), "100 retained messages") != nullptr; }));

  // The rows are built inside read because the session pointer belongs to the shared model. The
  // branch must be closed and its badge must count all 100 topics; a missing row gives false, just
  // like an open one.
  const bool storm_closed = app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
    for (const auto& r : mqtt::ui::browse_rows(*s, "e2e", "", {}, std::nullopt))
      if (r.path == "bench/storm") return !r.open && r.branch && r.badges.at(0).text == "100";
    return false;
  });
  EXPECT_TRUE(storm_closed);
  app.exit();
}

// The subscription asks for QoS 2 and the broker grants at most 1. Both sides are checked: the
// client's problem entry and the broker's own log.
TEST(MqttExplorerLive, AQos2SubscriptionDowngradedByTheBroker) {
  MqttApp app;
  korv_test::Mosquitto broker(app.dir / "broker", "allow_anonymous true\nmax_qos 1\n");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto p = broker_profile("e2e", "e2e", broker.port(), "korvel-e2e");
  // Replaces the profile's subscriptions with a single one on "#", so the granted QoS in the log
  // can belong to no other filter.
  p.subs = {mqtt::ui::Sub{1, "#", 2, false, false, 0, ""}};
  app.save({p});
  app.start();
  app.frame();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] {
    return find_problem(app.front->problems(), "Maximum QoS 1: a QoS 2 subscription was downgraded") != nullptr;
  })) << broker.log();
  EXPECT_TRUE(broker.wait_log("\t# (QoS 1)")) << broker.log();
  app.exit();
}

}  // namespace
