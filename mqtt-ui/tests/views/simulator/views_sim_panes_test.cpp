// The simulator's panes: the served topics' publisher rule, QoS and msg/s, the connected
// clients' own row ("this session", the in-flight cell in the warning colour while the slow
// consumer fault is on), the waiting lines, and the faults pane's one request per flip.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "subs_fixture.hpp"
#include "views/simulator/simulator_model.hpp"
#include "views/simulator/simulator_panes.hpp"
#include "views/simulator/simulator_view.hpp"

namespace mqtt::ui {
namespace {

using namespace mqtt_ui_test;
using mqtt::engine::SimClientRow;

// In a Sparkplug topic the fourth segment names the edge node, with or without a device after it,
// and a topic too short to have one gives an empty publisher. The storm prefix decides before the
// last segment does: bench/storm/temp is the storm fault's, though bench/flow/temp is
// json-pub-1's. That last row also shows that "flow" counts at the end of the topic and not in the
// middle.
TEST(ServedTopics, ThePublisherRule) {
  const struct {
    const char* topic;
    const char* publisher;
  } cases[] = {
      {"spBv1.0/Bench/NDATA/bench-edge", "bench-edge"},
      {"spBv1.0/Bench/DDATA/bench-edge/temp-1", "bench-edge"},
      {"bench/storm/17", "storm fault"},
      {"bench/storm/temp", "storm fault"},
      {"bench/sensors/temp-1", "json-pub-1"},
      {"bench/sensors/flow", "json-pub-2"},
      {"bench/flow/temp", "json-pub-1"},
      {"$SYS/broker/clients/connected", ""},
      {"spBv1.0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(topic_publisher(c.topic), c.publisher) << c.topic;
}

TEST(ServedTopics, QosAndRateCells) {
  mqtt::engine::TopicEntry none;
  EXPECT_EQ(topic_qos_text(none), "0") << "no last message";
  mqtt::engine::TopicEntry q1;
  q1.last = mqtt::engine::LastMessage{};
  q1.last->qos = 1;
  EXPECT_EQ(topic_qos_text(q1), "1");

  mqtt::engine::MqttSessionRecord s;
  // The rate is the arrivals within 30 s divided by 30: 30 give 1.00 and 12 give 0.40. For "edge"
  // two of the three arrivals count, 2 / 30 = 0.07, where all three would read 0.10; 30'000 and
  // 29'999 sit on either side of the limit. An arrival later than the frame, -5, is not counted.
  add_busy_topic(s, "thirty", 30, 30'000);
  add_busy_topic(s, "twelve", 12, 30'000);
  add_topic(s, "edge", {30'000, 29'999, 0});
  add_topic(s, "later", {-5});
  add_topic(s, "quiet");
  const struct {
    const char* topic;
    const char* rate;
  } cases[] = {{"thirty", "1.00"}, {"twelve", "0.40"}, {"edge", "0.07"}, {"later", "0.00"}, {"quiet", "0.00"}};
  for (const auto& c : cases) EXPECT_EQ(topic_rate_text(s.topics.at(c.topic), frame_ms), c.rate) << c.topic;
}

// The keep-alive is fixed at 60, which the "60 s" checks below depend on.
SimClientRow row(std::string id, std::string role, std::uint64_t inflight, std::uint16_t receive_maximum) {
  SimClientRow c;
  c.client_id = std::move(id);
  c.role = std::move(role);
  c.inflight = inflight;
  c.receive_maximum = receive_maximum;
  c.keep_alive = 60;
  return c;
}

// The expected cells are the role text, the in-flight text and the warning flag. A row is the
// session's own only when the ids are equal in full, so "korvel-mqsim2" does not match
// "korvel-mqsim". The own row swaps its role for "this session" and adds its Receive Maximum; the
// flag needs both the own row and the slow consumer.
TEST(ConnectedClients, TheOwnRowAndTheInFlightCell) {
  const SimClientRow own = row("korvel-mqsim", "MQTT client", 3, 10);
  const SimClientRow edge = row("bench-edge", "Sparkplug edge node", 2, 20);
  const struct {
    const char* name;
    const SimClientRow* client;
    std::optional<std::string> own_id;
    bool slow;
    ClientCells cells;
  } cases[] = {
      {"own, slow consumer on", &own, "korvel-mqsim", true, {"this session", "3 / 10", true}},
      {"own, slow consumer off", &own, "korvel-mqsim", false, {"this session", "3 / 10", false}},
      {"another row, slow consumer on", &edge, "korvel-mqsim", true, {"Sparkplug edge node", "2", false}},
      {"no session id", &own, std::nullopt, true, {"MQTT client", "3", false}},
      {"a different id", &own, "korvel-mqsim2", true, {"MQTT client", "3", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(client_cells(*c.client, c.own_id, c.slow), c.cells) << c.name;
  EXPECT_EQ(keep_alive_text(own), "60 s");
}

TEST(Waiting, ExpiryAndWillTexts) {
  EXPECT_EQ(waiting_text({"a", 12, mqtt::engine::SimWaitKind::SessionExpires}), "session of a expires in 12 s");
  EXPECT_EQ(waiting_text({"a", 12, mqtt::engine::SimWaitKind::WillDue}), "will of a in 12 s");
}

TEST(FaultsPane, OneRequestForTheFlipAndNoneWithout) {
  vantry::HeadlessUi ui({600, 700});
  // Fault 1, the edge node kill, starts active. The test never edits this list, so what the pane
  // shows as on stays the same after each flip.
  std::vector<std::uint8_t> active{1};
  std::optional<FaultRequest> request;
  std::vector<std::optional<FaultRequest>> seen;
  const auto body = [&] {
    request = faults_pane(active, vantry::kit_theme());
    // A click takes more than one frame and request holds just the latest result, so the results
    // are collected to find the frame that carried the flip.
    seen.push_back(request);
  };
  ui.frame(body);
  for (const char* label : {"Drop a Sparkplug message", "Kill the edge node", "Retained storm", "Slow consumer", "Broker restart"})
    EXPECT_TRUE(vantry::kit_find_text(label)) << label;
  EXPECT_TRUE(text_holding("The embedded broker and the edge node run inside Korvel"));
  seen.clear();
  ASSERT_TRUE(click_text(ui, "Broker restart", body));
  std::size_t requests = 0;
  for (const auto& r : seen)
    if (r) {
      ++requests;
      // 4 is the broker restart's fault number, and true asks for it to be switched on, as it is
      // not in the active list.
      EXPECT_EQ(*r, (FaultRequest{4, true}));
    }
  EXPECT_EQ(requests, 1u) << "the frame of the flip only";
  ui.frame(body);
  EXPECT_FALSE(request) << "the list unchanged, no flip: no request";

  seen.clear();
  ASSERT_TRUE(click_text(ui, "Kill the edge node", body));
  bool off = false;
  // Fault 1 is in the list, so its flip must ask for false; the request may come in any of the
  // click's frames.
  for (const auto& r : seen) off = off || (r && *r == FaultRequest{1, false});
  EXPECT_TRUE(off) << "an active fault flips off";
}

TEST(SimulatorPanes, CellsAsDrawn) {
  vantry::HeadlessUi ui({1400, 900});
  MqttProfile profile;
  profile.id = "mqsim";
  std::vector<MqttUiRequest> actions;
  mqtt::engine::MqttSimStatus status;
  status.url = "mqtt://127.0.0.1:1883";
  status.clients = {row("bench-edge", "Sparkplug edge node", 0, 20), row("korvel-mqsim", "MQTT client", 7, 10)};
  // Fault 3 is the slow consumer. With it on, the own row's "7 / 10" takes the warning colour and
  // the Receive Maximum banner appears.
  status.faults = {3};
  mqtt::engine::MqttSessionRecord session;
  mqtt::engine::ConnectRequest connect;
  // This id equals the second client's, which makes that row the session's own.
  connect.client_id = "korvel-mqsim";
  session.connect_request = connect;
  add_topic(session, "bench/sensors/flow", {100});
  auto& flow = session.topics.at("bench/sensors/flow");
  flow.last = mqtt::engine::LastMessage{};
  flow.last->qos = 1;
  flow.last->payload = {'{', '"', 'v', '"', ':', '4', '2', '}'};
  flow.retained_present = true;
  // A second topic with no arrivals: it brings the count to 2 and puts "storm fault" in the
  // publisher column.
  add_topic(session, "bench/storm/3");
  const auto body = [&] {
    MqttViewContext ctx{profile, actions, &session, frame_ms};
    ctx.sim = &status;
    broker_simulator_view(ctx);
  };
  ui.frame(body);
  // The second frame lets sizes measured in the first one take effect before positions are
  // compared.
  ui.frame(body);
  const vantry::Palette pal = vantry::kit_theme();
  const auto* own = vantry::kit_find_text("7 / 10");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->color, pal[vantry::Role::warning]);
  EXPECT_TRUE(vantry::kit_find_text("this session"));
  EXPECT_TRUE(vantry::kit_find_text("Sparkplug edge node"));
  EXPECT_FALSE(vantry::kit_find_text("MQTT client")) << "the own row's role reads \"this session\"";
  EXPECT_TRUE(vantry::kit_find_text("json-pub-2"));
  EXPECT_TRUE(vantry::kit_find_text("storm fault"));
  EXPECT_TRUE(vantry::kit_find_text("60 s"));
  EXPECT_TRUE(vantry::kit_find_text("0.03")) << "one arrival in 30 s";
  EXPECT_TRUE(text_holding("42")) << "the last payload";
  EXPECT_TRUE(vantry::kit_find_text("2")) << "the served topics' count";
  const auto* banner = text_holding("Receive Maximum reached: 7 of 10");
  const auto* served = vantry::kit_find_text("Served topics");
  ASSERT_TRUE(banner && served);
  EXPECT_LT(served->min.y - banner->max.y, 60) << "the banner takes its own height, not the page's";
}

}  // namespace
}  // namespace mqtt::ui
