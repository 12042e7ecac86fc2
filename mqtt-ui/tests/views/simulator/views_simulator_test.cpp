// The simulator page: the header's counts, the own client (also by the id the broker
// assigned), the banners' conditions and order, a fault flip's command and toast, served-topic
// clicks that open the Topics page, the sections' heights, and the page drawn headless
// (stopped, start, stop, the faults pane below at 960 points and beside at 961).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "views/page_state.hpp"
#include "subs_fixture.hpp"
#include "views/simulator/simulator_model.hpp"
#include "views/simulator/simulator_view.hpp"

namespace mqtt::ui {
namespace {

using namespace mqtt_ui_test;
using mqtt::engine::MqttSimStatus;
using mqtt::engine::SimClientRow;

// Defaults describe an idle client: nothing in flight, nothing queued and room for 10. The two
// counts stand next to each other and have the same type, so swapping them would compile; in
// flight comes first.
SimClientRow client(std::string id, std::string role, std::uint64_t inflight = 0, std::uint64_t queued = 0,
                    std::uint16_t receive_maximum = 10) {
  SimClientRow c;
  c.client_id = std::move(id);
  c.role = std::move(role);
  c.version = "5.0";
  c.inflight = inflight;
  c.queued = queued;
  c.keep_alive = 30;
  c.receive_maximum = receive_maximum;
  return c;
}

// Faults are given by number, and a number in the list means that fault is on. The restart flag,
// the edge node's bdSeq, the retained topics and the waiting entries keep their defaults until a
// test sets them.
MqttSimStatus status_with(std::vector<SimClientRow> clients, std::vector<std::uint8_t> faults = {}) {
  MqttSimStatus s;
  s.url = "mqtt://127.0.0.1:40123";
  s.clients = std::move(clients);
  s.faults = std::move(faults);
  return s;
}

// Without an assigned id the negotiated limits stay empty, which is the state before a CONNACK.
// With one, the record holds both ids and a test can tell which of them wins.
mqtt::engine::MqttSessionRecord session_as(std::string connect_id, std::optional<std::string> assigned = std::nullopt) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "mqsim";
  mqtt::engine::ConnectRequest c;
  c.client_id = std::move(connect_id);
  s.connect_request = c;
  if (assigned) {
    mqtt::engine::NegotiatedLimits n;
    n.client_id = *assigned;
    s.negotiated = n;
  }
  return s;
}

TEST(SimulatorHeader, CountsAndTheGroupedRoutedTotal) {
  MqttSimStatus s = status_with({client("a", "x"), client("b", "x"), client("c", "x")});
  for (int i = 0; i < 12; ++i) s.retained_topics.push_back(fmt::format("r/{}", i));
  s.routed = 1'234'567;
  EXPECT_EQ(sim_header_tail(s), " \u00b7 MQTT 3.1.1 and 5 \u00b7 3 clients \u00b7 retained 12 \u00b7 1,234,567 routed");
  // 3 + 1000 clients and 12 + 1000 retained topics take both counts past 999, where grouping would
  // first show, while the routed total next to them keeps its commas.
  for (int i = 0; i < 1000; ++i) s.clients.push_back(client(fmt::format("c{}", i), "x"));
  for (int i = 0; i < 1000; ++i) s.retained_topics.push_back(fmt::format("q/{}", i));
  EXPECT_EQ(sim_header_tail(s), " \u00b7 MQTT 3.1.1 and 5 \u00b7 1003 clients \u00b7 retained 1012 \u00b7 1,234,567 routed")
      << "the client and retained counts are never grouped";
}

// A null own means that no row may be found. The settled id wins even when the CONNECT's id is
// listed too, so "korvel-mqsim" with "auto-7F3A" assigned picks the latter. An empty id with no
// assigned one matches nothing.
TEST(SimulatorOwnClient, ByTheAssignedIdWhenTheRecordHoldsItElseTheConnectsId) {
  const MqttSimStatus s = status_with({client("bench-edge", "Sparkplug edge node"), client("auto-7F3A", "MQTT client"),
                                       client("korvel-mqsim", "MQTT client")});
  const struct {
    const char* name;
    std::optional<mqtt::engine::MqttSessionRecord> session;
    const char* own;
  } cases[] = {
      {"the CONNECT's id", session_as("korvel-mqsim"), "korvel-mqsim"},
      {"an empty id the broker assigned", session_as("", "auto-7F3A"), "auto-7F3A"},
      {"the settled id over the CONNECT's", session_as("korvel-mqsim", "auto-7F3A"), "auto-7F3A"},
      {"an empty CONNECT id, no CONNACK yet", session_as(""), nullptr},
      {"a client the status does not list", session_as("elsewhere"), nullptr},
      {"no session", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    // The result points into the status, so the status has to outlive it.
    const SimClientRow* own = own_client(s, c.session ? &*c.session : nullptr);
    if (c.own) {
      ASSERT_TRUE(own) << c.name;
      EXPECT_EQ(own->client_id, c.own) << c.name;
    } else {
      EXPECT_FALSE(own) << c.name;
    }
  }
  // With no CONNECT on record there is no id to compare, which is a different case from a CONNECT
  // whose id is empty.
  mqtt::engine::MqttSessionRecord bare;
  EXPECT_FALSE(session_client_id(&bare)) << "a record without a CONNECT";
}

TEST(SimulatorBanners, ConditionsBodiesAndOrder) {
  const auto session = session_as("me");
  const struct {
    const char* name;
    std::uint64_t queued;
    std::vector<std::uint8_t> faults;
    // An empty body_end means that the banner must be absent.
    std::optional<std::string> body_end;
  } receive_max[] = {
      {"held 0, slow consumer off", 0, {}, std::nullopt},
      {"held 1", 1, {}, "it holds 1 message for this session."},
      {"held 2", 2, {}, "it holds 2 messages for this session."},
      {"slow consumer on, held 0", 0, {3}, "it holds 0 messages for this session."},
      {"another fault, held 0", 0, {0, 4}, std::nullopt},
  };
  for (const auto& c : receive_max) {
    // In flight stays at 3 of 10 in all rows, so the banner does not wait for the slots to be
    // full: it depends on messages held for the client or on fault 3 being on. Faults 0 and 4 do
    // not raise it. One held message takes the singular, while 0 and 2 take the plural.
    const auto banners = sim_banners(status_with({client("me", "x", 3, c.queued, 10)}, c.faults), &session);
    // Found by its title, as the list may also hold banners for other conditions.
    const auto rm = std::find_if(banners.begin(), banners.end(), [](const SimBanner& b) { return b.title.starts_with("Receive"); });
    if (!c.body_end) {
      EXPECT_EQ(rm, banners.end()) << c.name;
      continue;
    }
    ASSERT_NE(rm, banners.end()) << c.name;
    EXPECT_EQ(rm->title, "Receive Maximum reached: 3 of 10 QoS 1 messages unacknowledged.");
    EXPECT_TRUE(rm->body.starts_with("The broker may not send more QoS 1 or 2 until a PUBACK frees a slot; ")) << rm->body;
    EXPECT_TRUE(rm->body.ends_with(*c.body_end)) << c.name << ": " << rm->body;
  }
  // The counts and the fault here would raise the banner for the own client; the other id, or the
  // missing session, is what keeps the list empty.
  EXPECT_TRUE(sim_banners(status_with({client("other", "x", 3, 2)}, {3}), &session).empty()) << "not the own client";
  EXPECT_TRUE(sim_banners(status_with({client("me", "x", 3, 2)}, {3}), nullptr).empty()) << "no session record";

  // All conditions at once: a held message and fault 3 for the first banner, fault 1 for the dead
  // edge node, and the restart flag for the last. The order is fixed, whatever the order of the
  // fault numbers.
  MqttSimStatus all = status_with({client("me", "x", 10, 1, 10)}, {1, 3});
  // This number goes into the second banner's body, "NDEATH bdSeq 4".
  all.edge_bdseq = 4;
  all.restarting = true;
  const auto banners = sim_banners(all, &session);
  ASSERT_EQ(banners.size(), 3u);
  EXPECT_TRUE(banners[0].title.starts_with("Receive Maximum reached"));
  EXPECT_EQ(banners[1].title, "bench-edge is dead.");
  EXPECT_TRUE(banners[1].body.starts_with("NDEATH bdSeq 4 came from the broker")) << banners[1].body;
  EXPECT_EQ(banners[1].body,
            "NDEATH bdSeq 4 came from the broker, not from the node: it is the will the node registered in CONNECT.");
  EXPECT_EQ(banners[2].title, "The broker is restarting.");
  EXPECT_EQ(banners[2].body,
            "It sent DISCONNECT 0x8B to every client and refuses connections for a moment; sessions are lost.");
  EXPECT_TRUE(banners[0].tinted && banners[1].tinted);
  EXPECT_FALSE(banners[2].tinted);
  EXPECT_EQ(banners[0].colour, vantry::Role::warning);
  EXPECT_EQ(banners[1].colour, vantry::Role::warning);
  EXPECT_EQ(banners[2].colour, vantry::Role::link);
  EXPECT_EQ(banners[2].severity, korv::Severity::info);
}

// A flip appends two requests and their order is part of the check: the engine command at index 0,
// the toast at index 1. The title ends in "on" or "off", while the body belongs to the fault and
// is the same both ways, as the two rows for fault 3 show.
TEST(SimulatorActions, AFaultFlipIsTheCommandThenItsToast) {
  const struct {
    std::uint8_t fault;
    bool on;
    const char* title;
    const char* body;
  } cases[] = {
      {3, true, "Slow consumer: on", "This client stops acknowledging: Receive Maximum fills up"},
      {3, false, "Slow consumer: off", "This client stops acknowledging: Receive Maximum fills up"},
      {1, true, "Kill the edge node: on", "The broker publishes the node's will: NDEATH with its bdSeq"},
      {0, true, "Drop a Sparkplug message: on", "Every 7th DDATA is lost: the next one shows a seq gap"},
      {2, false, "Retained storm: off", "200 retained messages under bench/storm/#"},
      {4, true, "Broker restart: on", "DISCONNECT 0x8B, sessions lost, back after a moment"},
  };
  for (const auto& c : cases) {
    std::vector<MqttUiRequest> actions;
    append_fault_flip(actions, c.fault, c.on);
    ASSERT_EQ(actions.size(), 2u);
    // std::get throws if the request holds another alternative, so a wrong kind fails the test
    // here before any field is read.
    const auto& cmd = std::get<mqtt::engine::cmd::SetSimFault>(std::get<ui_request::Engine>(actions[0]).command);
    EXPECT_EQ(cmd.fault, c.fault);
    EXPECT_EQ(cmd.enabled, c.on);
    const auto& toast = std::get<ui_request::Notice>(actions[1]);
    EXPECT_EQ(toast.title, c.title);
    EXPECT_EQ(toast.body, c.body);
    EXPECT_EQ(toast.glyph, std::string(vantry::icon_glyph("flask-conical").view()));
  }
}

// The click yields one request to open a page, with a preset inside it. The preset is then applied
// to a real Topics state, so the test covers both ends: what the simulator page writes and how the
// Topics page takes it.
TEST(SimulatorActions, ServedTopicClicksPickTheSysSegmentOrAll) {
  const struct {
    const char* topic;
    std::uint8_t segment;
  } cases[] = {{"$SYS/broker/version", segment_sys}, {"bench/sensors/flow", segment_all}};
  for (const auto& c : cases) {
    std::vector<MqttUiRequest> actions;
    append_open_topic(actions, "mqsim", c.topic);
    ASSERT_EQ(actions.size(), 1u);
    const auto& open = std::get<ui_request::OpenPage>(actions[0]);
    EXPECT_EQ(open.connection, "mqsim");
    EXPECT_EQ(open.page, PageKind::topics);
    ASSERT_TRUE(open.preset);
    PageState topics = default_page_state(PageKind::topics);
    // The state starts in the opposite segment, so the final check passes only if the preset
    // changed it.
    std::get<TopicsPageState>(topics).segment = c.segment == segment_sys ? segment_all : segment_sys;
    ASSERT_TRUE(apply_preset(topics, *open.preset));
    EXPECT_EQ(std::get<TopicsPageState>(topics).selected, c.topic);
    EXPECT_EQ(std::get<TopicsPageState>(topics).segment, c.segment) << c.topic;
  }
}

TEST(SimulatorLayout, TheClientsBlockAndTheFaultsPanesPlace) {
  const struct {
    std::size_t clients;
    // The height is 60 plus 24 per client, up to 200: 1 client gives 84 and 5 give 180; 6 would
    // give 204 and are held at 200, as are 40.
    float height;
  } cases[] = {{0, 60}, {1, 84}, {5, 180}, {6, 200}, {40, 200}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(clients_block_height(c.clients), c.height) << c.clients;
  // 960 itself still counts as narrow; the pane moves to the side from the next point on.
  EXPECT_FALSE(faults_pane_beside(960));
  EXPECT_TRUE(faults_pane_beside(961));
}

// The page drawn headless.
struct SimPage {
  MqttProfile profile;
  std::vector<MqttUiRequest> actions;
  // Empty means stopped: the view then gets a null status pointer. An empty session is passed as
  // null in the same way.
  std::optional<MqttSimStatus> status;
  std::optional<mqtt::engine::MqttSessionRecord> session;
  SimPage() {
    profile.id = "mqsim";
    profile.name = "MQTT simulator";
    profile.color = "#7B61D1";
  }
  // The lambda captures this and builds its context anew on each call, so a test can change status
  // or session between frames and the next one shows it. The page must outlive the lambda and must
  // not be moved while it is in use.
  std::function<void()> body() {
    return [this] {
      MqttViewContext ctx{profile, actions, session ? &*session : nullptr, frame_ms};
      ctx.sim = status ? &*status : nullptr;
      broker_simulator_view(ctx);
    };
  }
};

TEST(SimulatorPage, StoppedStartsAndServingStops) {
  vantry::HeadlessUi ui({1280, 800});
  SimPage page;
  ASSERT_TRUE(click_text(ui, "Start the simulator", page.body()));
  EXPECT_TRUE(vantry::kit_find_text("The simulator is stopped"));
  EXPECT_TRUE(text_holding("Start it to serve a bench broker with a Sparkplug edge node"));
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ui_request::StartSimulator>(page.actions[0]));

  // The click only queued a request and nothing here carries it out, so the test sets the status
  // itself to show the page as running. The actions pile up across frames and are cleared before
  // each click, so that each count covers one click.
  page.actions.clear();
  page.status = status_with({client("bench-edge", "Sparkplug edge node")});
  page.session = session_as("korvel-mqsim");
  add_topic(*page.session, "$SYS/broker/version");
  add_topic(*page.session, "bench/sensors/flow");
  ui.frame(page.body());
  EXPECT_FALSE(vantry::kit_find_text("The simulator is stopped"));
  EXPECT_TRUE(text_holding("mqtt://127.0.0.1:40123"));
  EXPECT_TRUE(vantry::kit_find_text("Faults apply at once"));
  EXPECT_TRUE(vantry::kit_find_text("Served topics"));
  EXPECT_FALSE(vantry::kit_find_text("Waiting")) << "nothing waits";
  ASSERT_TRUE(click_text(ui, "Stop", page.body()));
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<mqtt::engine::cmd::StopSimulator>(std::get<ui_request::Engine>(page.actions[0]).command));

  page.actions.clear();
  ASSERT_TRUE(click_text(ui, "$SYS/broker/version", page.body()));
  ASSERT_EQ(page.actions.size(), 1u);
  // The preset carries the full topic, not just the page, so the Topics page can select it.
  EXPECT_EQ(std::get<ui_request::OpenPage>(page.actions[0]).preset, (PagePreset{PageKind::topics, "$SYS/broker/version"}));

  page.actions.clear();
  // The status lists no faults, so this flip turns the slow consumer on. The status is not updated
  // by it; the result shows only in the two queued requests.
  ASSERT_TRUE(click_text(ui, "Slow consumer", page.body()));
  ASSERT_EQ(page.actions.size(), 2u);
  const auto& cmd = std::get<mqtt::engine::cmd::SetSimFault>(std::get<ui_request::Engine>(page.actions[0]).command);
  EXPECT_EQ(cmd.fault, 3);
  EXPECT_TRUE(cmd.enabled);
  EXPECT_EQ(std::get<ui_request::Notice>(page.actions[1]).title, "Slow consumer: on");
}

TEST(SimulatorPage, WaitingBarWithOneEntry) {
  vantry::HeadlessUi ui({1280, 800});
  SimPage page;
  // Two clients and one waiting entry, so the lookup of "1" below does not hit the client count.
  page.status = status_with({client("bench-edge", "Sparkplug edge node"), client("json-pub-1", "JSON publisher")});
  page.status->waiting.push_back({"gone-client", 12, mqtt::engine::SimWaitKind::SessionExpires});
  ui.frame(page.body());
  const auto* bar = vantry::kit_find_text("Waiting");
  ASSERT_TRUE(bar);
  const auto* count = vantry::kit_find_text("1");
  ASSERT_TRUE(count);
  // Comparing the middles shows that both texts share one line, even if their fonts differ in
  // height; 2 points are allowed for rounding.
  EXPECT_NEAR((count->min.y + count->max.y) / 2, (bar->min.y + bar->max.y) / 2, 2) << "the note on the bar";
  EXPECT_TRUE(vantry::kit_find_text("session of gone-client expires in 12 s"));
  EXPECT_TRUE(vantry::kit_find_text("0")) << "no session: no served topics";
}

TEST(SimulatorPage, TheClientsBlockHeightAndTheFaultsPaneAt960And961) {
  for (const float width : {960.0f, 961.0f}) {
    for (const std::size_t clients : {0u, 6u}) {
      // A new window and page for each pair of width and client count, so no layout state carries
      // over from the previous one.
      vantry::HeadlessUi ui({width, 900});
      SimPage page;
      std::vector<SimClientRow> rows;
      for (std::size_t i = 0; i < clients; ++i) rows.push_back(client(fmt::format("c{}", i), "JSON publisher"));
      page.status = status_with(rows);
      ui.frame(page.body());
      ui.frame(page.body());
      const auto* served = vantry::kit_find_text("Served topics");
      const auto* connected = vantry::kit_find_text("Connected clients");
      const auto* faults = vantry::kit_find_text("Faults");
      ASSERT_TRUE(served && connected && faults) << width;
      // At 960 the faults pane lies below the clients, so their block does not end at the window's
      // bottom and its height is not measured here.
      if (width <= 960) {
        EXPECT_GT(faults->min.y, connected->max.y) << "the faults pane at the bottom";
        continue;
      }
      EXPECT_GT(faults->min.x, served->max.x) << "the faults pane at the right";
      // The clients block runs from its section bar's top to the window's bottom.
      const float bar_top = (connected->min.y + connected->max.y) / 2 - 15;
      const float bottom = 900 - ImGui::GetStyle().WindowPadding.y;
      // The span is the bar plus the clients block: 30 + 60 = 90 with no clients, and 30 + 200 =
      // 230 with six, whose 204 is held at 200.
      EXPECT_NEAR(bottom - bar_top, clients == 0 ? 90 : 230, 2) << clients << " clients";
    }
  }
}

}  // namespace
}  // namespace mqtt::ui
