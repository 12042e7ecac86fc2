// The explorer's answers for MQTT connections over a fake engine: tag addresses and choices,
// certificate days, the health warnings, the row notes, the problems, the status cells, the
// breadcrumbs and moving a connection.
#include <gtest/gtest.h>

#include "harness/module_fixture.hpp"
#include "views/browse/browse.hpp"
#include "korv/text/fold_case.hpp"
#include "views/recordings/recording_model.hpp"
#include "views/topics/topics_model.hpp"
#include "model/client_certs.hpp"
#include "explorer/explorer_children.hpp"
#include "explorer/explorer_rows.hpp"
#include "model/text/formats.hpp"
#include "problems/health.hpp"
#include "store/secret_removal.hpp"
#include "tags/tag_address.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "views/common/glyph.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "korv_test/process.hpp"
#include "store/connections_file.hpp"

namespace {

using namespace mqtt::ui;
using namespace mqtt_ui_test;
using mqtt::engine::MqttSessionRecord;
using mqtt::engine::MqttSharedModel;
using mqtt::engine::PhaseTag;
using namespace std::chrono_literals;

// Tests what the explorer shows and does for MQTT connections, from single text functions up to
// the whole module on a fake engine. Plain tests build a session record by hand and pass it
// straight to the function under test. Fixture tests add profiles to the module, publish session
// records into the engine's shared model and ask the front end for rows, cells, problems or menus.
// Actions run inside a frame, and the requests they queue and the commands the engine received are
// then examined. A fixed clock keeps ages and remaining days exact.
constexpr std::int64_t day = 86'400'000;
constexpr std::int64_t now = 1'772'355'907'000;

// Keeps the order of the problems, so one comparison checks the wording, the number and the
// sorting together.
std::vector<std::string> titles(const std::vector<korv::Problem>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.title);
  return out;
}

// The message is dated at the fixed clock, so its age is 0 until a test asks at a later time. The
// payload is copied as raw bytes and may hold data that is not text. The retained flags are left
// alone; a test sets them when it needs them.
mqtt::engine::TopicEntry topic_with(std::string name, std::string_view payload) {
  mqtt::engine::TopicEntry e;
  e.name = std::move(name);
  mqtt::engine::LastMessage m;
  m.payload.assign(payload.begin(), payload.end());
  m.time_ms = now;
  e.last = std::move(m);
  return e;
}

// The name equals the id, which is why notices such as "e2e deleted" can be predicted from the id.
MqttProfile profile(std::string id, std::string url = "mqtt://127.0.0.1:1883") {
  MqttProfile p;
  p.id = id;
  p.name = id;
  p.url = std::move(url);
  return p;
}

// The smallest session that counts as connected. There is no CONNACK, no negotiated limit and no
// TLS summary, so a test that needs them has to create these optional parts first.
MqttSessionRecord connected(std::string id) {
  MqttSessionRecord s;
  s.conn = std::move(id);
  s.url = "mqtt://127.0.0.1:1883";
  s.phase.tag = PhaseTag::Connected;
  return s;
}

TEST(TagAddress, TypedAddresses) {
  struct Case {
    std::string text;
    std::optional<korv::MqttAddress> address;
    std::string error;
  };
  // The middle dot, bytes C2 B7, separates the topic from the rest. A rest starting with $ is a
  // JSON path, and another rest names a metric, which needs a Sparkplug topic in front. Nothing
  // after the dot means the whole topic. Wildcards are refused because a tag reads one topic.
  const std::vector<Case> cases = {
      {"site/line1/temp", korv::MqttAddress("site/line1/temp"), ""},
      {"  site/line1/temp \xC2\xB7 $.value ", korv::MqttAddress::json_path("site/line1/temp", "$.value"), ""},
      {"site/line1/temp \xC2\xB7 ", korv::MqttAddress("site/line1/temp"), ""},
      {"spBv1.0/Bench/DDATA/bench-edge/pump \xC2\xB7 speed",
       korv::MqttAddress::sparkplug_metric("spBv1.0/Bench/DDATA/bench-edge/pump", "speed"), ""},
      {"site/line1/temp \xC2\xB7 value", std::nullopt,
       "site/line1/temp is not a Sparkplug topic: value cannot be a metric (write a JSON path, $.value)"},
      {"site/+/temp", std::nullopt, "site/+/temp is a filter: a tag names one topic"},
      {"site/#", std::nullopt, "site/# is a filter: a tag names one topic"},
      {"\xC2\xB7 speed", std::nullopt, "Write the topic, then \xC2\xB7 and a metric or a $.path"},
      {"\xE2\x80\x83", std::nullopt, "Write the topic, then \xC2\xB7 and a metric or a $.path"},  // an em space
  };
  for (const auto& c : cases) {
    auto got = parse_address_text(c.text);
    // Each case gives either an address or an error text. The parser's own error is printed when a
    // good address is refused.
    if (c.address) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.address) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(TagAddress, SlugsAndSessionChoices) {
  // Letters become lower case, a run of other characters becomes one underscore, and underscores
  // at the ends are dropped. So "  Temp (°C)" becomes temp_c, and a text of underscores alone
  // becomes empty.
  EXPECT_EQ(tag_id_slug("Node Control/Rebirth"), "node_control_rebirth");
  EXPECT_EQ(tag_id_slug("  Temp (\xC2\xB0" "C)"), "temp_c");
  EXPECT_EQ(tag_id_slug("___"), "");
  EXPECT_EQ(tag_id_slug("pump-1"), "pump_1");

  MqttSessionRecord s = connected("e2e");
  // The map key and the fields inside the node both carry the names, and both are filled here as a
  // session record would hold them.
  auto& node = s.sparkplug.nodes[{"Bench", "edge1"}];
  node.group = "Bench";
  node.edge_node = "edge1";
  node.metrics.emplace_back().name = "Node Control/Rebirth";
  auto& dev = node.devices["pump-1"];
  dev.device = "pump-1";
  dev.metrics.emplace_back().name = "temp_room";
  // A JSON topic offers its number and boolean members. The string member "name", the plain text
  // topic and the JSON on the Sparkplug topic add no choice.
  s.topics.emplace("site/line1/temp", topic_with("site/line1/temp", R"({"ok": true, "name": "x", "n": 3})"));
  s.topics.emplace("site/text", topic_with("site/text", "hello"));
  s.topics.emplace("spBv1.0/Bench/DDATA/edge1/pump-1", topic_with("spBv1.0/Bench/DDATA/edge1/pump-1", R"({"x":1})"));

  const auto choices = session_address_choices(s, "e2e");
  // Two metrics and two JSON members make four. Metrics come first, and the members follow in key
  // order, so n precedes ok although the payload writes ok first.
  ASSERT_EQ(choices.size(), 4u);
  auto address = [&](std::size_t i) { return std::get<korv::MqttAddress>(choices[i].address.value); };
  // The address is formed from the group, node and device names: a node's metric points at its
  // NDATA topic and a device's metric at its DDATA topic. No message has to have arrived on that
  // topic.
  EXPECT_EQ(address(0), korv::MqttAddress::sparkplug_metric("spBv1.0/Bench/NDATA/edge1", "Node Control/Rebirth"));
  EXPECT_EQ(choices[0].name, "edge1.node_control_rebirth");
  EXPECT_EQ(choices[0].detail, "Sparkplug metric of edge1");
  EXPECT_EQ(address(1), korv::MqttAddress::sparkplug_metric("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room"));
  EXPECT_EQ(choices[1].name, "pump_1.temp_room");
  EXPECT_EQ(choices[1].detail, "Sparkplug metric of edge1/pump-1");
  EXPECT_EQ(address(2), korv::MqttAddress::json_path("site/line1/temp", "$.n"));
  EXPECT_EQ(address(3), korv::MqttAddress::json_path("site/line1/temp", "$.ok"));
  EXPECT_EQ(choices[3].name, "temp.ok");
  EXPECT_EQ(choices[3].detail, "JSON \xC2\xB7 site/line1/temp");
  for (const auto& c : choices) EXPECT_EQ(c.connection, "e2e");
}

TEST(ClientCertificates, DaysLeftAndValidityTexts) {
  struct Case {
    std::int64_t end;
    std::int64_t days;
    bool date_form;
  };
  // Days are rounded up, so one millisecond past 29 days counts as 30 and one millisecond from the
  // end counts as 1. The same rounding turns 3 days ago less one millisecond into -2. From 30 days
  // on, the text gives the date in place of the count.
  for (const auto& c : std::vector<Case>{{now + 30 * day, 30, true},
                                         {now + 29 * day + 1, 30, true},
                                         {now + 29 * day, 29, false},
                                         {now + 1, 1, false},
                                         {now, 0, false},
                                         {now - 3 * day, -3, false},
                                         {now - 3 * day + 1, -2, false}}) {
    EXPECT_EQ(cert_days_left(c.end, now), c.days) << c.end - now;
    const auto text = cert_validity_text(c.end, now, true);
    if (c.date_form)
      EXPECT_EQ(text, "client \xC2\xB7 to " + date_ms(c.end));
    else
      EXPECT_EQ(text, fmt::format("client \xC2\xB7 {} days left", c.days));
  }
  // Without the client flag, the prefix with the middle dot is left out.
  EXPECT_EQ(cert_validity_text(now + 10 * day, now, false), "10 days left");
}

TEST(HealthWarnings, CertificatesJudgedEvenWithoutASession) {
  const auto p = profile("c");
  // The subject holds an organisation as well, to show that the detail keeps the CN part alone.
  auto cert = [](std::int64_t end) {
    mqtt::engine::CertificateInfo info;
    info.subject = "O=Bench,CN=korvel-client";
    info.not_after_ms = end;
    return std::vector{info};
  };
  struct Case {
    std::int64_t end;
    std::vector<std::string> titles;
    korv::Severity severity;
  };
  // Warnings start below 30 rounded days. At 29 days plus one millisecond the count is 30 and the
  // list is empty, so the severity in that row is not used. An end equal to the current time has
  // already expired.
  for (const auto& c : std::vector<Case>{{now + 29 * day, {"Client certificate expires in 29 days"}, korv::Severity::warning},
                                         {now + 29 * day + 1, {}, korv::Severity::error},
                                         {now + 1, {"Client certificate expires in 1 days"}, korv::Severity::warning},
                                         {now, {"Client certificate expired"}, korv::Severity::error},
                                         {now - day, {"Client certificate expired"}, korv::Severity::error}}) {
    // A null session is passed, so the result rests on the profile and the certificate list.
    const auto w = connection_health_warnings(p, nullptr, cert(c.end), std::nullopt, now);
    EXPECT_EQ(titles(w), c.titles) << c.end - now;
    if (w.empty()) continue;
    EXPECT_EQ(w[0].severity, c.severity);
    EXPECT_EQ(w[0].detail, "CN=korvel-client");
    EXPECT_EQ(w[0].more.at(0), fmt::format("Valid to {}; the TLS handshake fails after that", date_ms(c.end)));
    EXPECT_EQ(w[0].action->action, "certs:c");
  }
}

// One record holds many findings at once, so the test covers the order as well as the wording.
// Entries later in the test are picked by index, which means that a new finding or a changed order
// shifts them.
TEST(HealthWarnings, SessionChecksInOrderSortedBySeverity) {
  const auto p = profile("c");
  MqttSessionRecord s = connected("c");
  // Sparkplug: a dead device of an online node, a node with a gap and a rebirth reason.
  auto& node = s.sparkplug.nodes[{"G", "edge1"}];
  node.group = "G", node.edge_node = "edge1", node.online = true;
  // This node has both a rebirth reason and a recent gap. The expected list names the gap for it
  // and asks for a rebirth of edge3 alone.
  node.rebirth_reason = "alias 9 unknown";
  auto& dev = node.devices["pump-1"];
  dev.device = "pump-1", dev.died_ms = static_cast<std::uint64_t>(now - 5'000);
  // The gap lies one millisecond inside ten minutes, which keeps it above the level of a note.
  // Sequence 4 was expected and 7 arrived, so 4, 5 and 6 are the three lost messages.
  node.gaps.push({"NDATA edge1", static_cast<std::uint64_t>(now - 599'999), 4, 7, 3});
  auto& dead = s.sparkplug.nodes[{"G", "edge2"}];
  // The bdSeq of the death is shown in the finding's extra line, so it is set to a value that can
  // be recognised there.
  dead.group = "G", dead.edge_node = "edge2", dead.died_ms = static_cast<std::uint64_t>(now), dead.bd_seq = 7;
  dead.devices["x"].device = "x";  // the devices of an offline node say nothing
  auto& old = s.sparkplug.nodes[{"G", "edge3"}];
  old.group = "G", old.edge_node = "edge3", old.online = true, old.rebirth_reason = "asked";
  // A retained DCMD whose payload decodes, and a retained NCMD that does not.
  mqtt::sparkplug::Payload cmd;
  mqtt::sparkplug::Metric setpoint;
  setpoint.name = "setpoint";
  setpoint.datatype = 9;
  setpoint.value = mqtt::sparkplug::MetricValue::of_float(-18.0f);
  cmd.metrics.push_back(setpoint);
  const auto bytes = mqtt::sparkplug::encode_sparkplug_payload(cmd);
  // The encoded bytes are wrapped with their length, because a protobuf payload may hold zero
  // bytes that would cut a plain C string.
  auto dcmd = topic_with("spBv1.0/G/DCMD/edge1/pump-1", std::string(bytes.begin(), bytes.end()));
  dcmd.retained_command = true;
  s.topics.emplace(dcmd.name, dcmd);
  // Two bytes that do not decode as a payload. The finding must still appear, with general wording
  // in place of the metric and its value.
  auto ncmd = topic_with("spBv1.0/G/NCMD/edge1", "\xFF\xFF");
  ncmd.retained_command = true;
  s.topics.emplace(ncmd.name, ncmd);
  // One hundred is the smallest number of topics under this prefix that gives a finding. The
  // number is padded with zeros, so topic 000 can be erased by name below.
  for (int i = 0; i < 100; ++i) s.topics.emplace(fmt::format("bench/storm/{:03}", i), mqtt::engine::TopicEntry{});
  s.connect_request = mqtt::engine::ConnectRequest{};
  // Asking for 60 s and being given 30 s is what makes the keep-alive finding; the session needs
  // both the request and the negotiated limits for it.
  s.connect_request->keep_alive = 60;
  s.connack = mqtt::engine::ConnackInfo{};
  s.negotiated = mqtt::engine::NegotiatedLimits{};
  s.negotiated->keep_alive = 30;
  mqtt::engine::SubscriptionRow down;
  // The client asked for QoS 2 and the broker's code 1 grants QoS 1, so the subscription works but
  // at a lower level. Its identifier 7 goes into the action that opens it.
  down.filter = "#", down.options.qos = mqtt::QoS::ExactlyOnce, down.state = mqtt::engine::SubscriptionState::Granted;
  down.code = 1, down.identifier = 7;
  mqtt::engine::SubscriptionRow refused;
  refused.filter = "a/#", refused.state = mqtt::engine::SubscriptionState::Refused, refused.code = 0x80;
  s.subscription_rows = {down, refused};

  // The certificate list is empty and no simulator status is given, so the findings come from the
  // session alone.
  const auto w = connection_health_warnings(p, &s, {}, std::nullopt, now);
  EXPECT_EQ(titles(w), (std::vector<std::string>{
                           "Retained command on a Sparkplug DCMD topic",
                           "Retained command on a Sparkplug NCMD topic",
                           "Device dead (DDEATH): metrics stale",
                           "Sparkplug seq gap: 3 messages lost",
                           "Edge node dead (NDEATH)",
                           "Subscription refused: 0x80 Unspecified error",
                           "Edge node needs a rebirth",
                           "100 retained messages",
                           "Keep-alive revised to 30 s",
                           "Maximum QoS 1: a QoS 2 subscription was downgraded",
                       }));
  EXPECT_EQ(w[0].detail, "DCMD/edge1/pump-1");
  // The decoded command names the metric, its value and the device. The float is written with one
  // decimal even though -18 is a whole number.
  EXPECT_EQ(w[0].more[0], "Replayed to the gateway on every reconnect: setpoint -18.0 for pump-1");
  EXPECT_EQ(w[0].action->action, "topic:c:spBv1.0/G/DCMD/edge1/pump-1");
  EXPECT_EQ(w[1].more[0], "Replayed to the edge node on every reconnect");
  EXPECT_EQ(w[2].detail, "edge1/pump-1");
  EXPECT_EQ(w[2].more[0], "5 s ago \xC2\xB7 last data 5 s ago");
  EXPECT_EQ(w[3].detail, "edge1 \xC2\xB7 seq 4 \xE2\x86\x92 7");
  // The text rounds 599,999 ms to 10 min, while the severity compares the exact milliseconds.
  EXPECT_EQ(w[3].more[0], "10 min ago \xC2\xB7 found by NDATA edge1");
  EXPECT_EQ(w[4].more[0], "bdSeq 7 \xC2\xB7 its device metrics are stale");
  EXPECT_EQ(w[6].detail, "edge3");
  EXPECT_EQ(w[8].more[0], "Requested 60 s");
  EXPECT_EQ(w[9].action->action, "subs:c:7");
  EXPECT_EQ(w[9].severity, korv::Severity::info);

  // At 600,000 ms the gap is a note.
  s.sparkplug.nodes[{"G", "edge1"}].gaps.items.back().at_ms = static_cast<std::uint64_t>(now - 600'000);
  // The finding is looked up by title, because a lower severity may also move it to another place
  // in the sorted list.
  for (const auto& x : connection_health_warnings(p, &s, {}, std::nullopt, now))
    if (x.title.starts_with("Sparkplug seq gap")) {
      EXPECT_EQ(x.severity, korv::Severity::info);
    }
  // 99 storm topics say nothing.
  s.topics.erase("bench/storm/000");
  for (const auto& x : connection_health_warnings(p, &s, {}, std::nullopt, now)) EXPECT_NE(x.title, "99 retained messages");
}

TEST(HealthWarnings, FailureDisconnectTlsAndFlowControl) {
  auto p = profile("c");
  MqttSessionRecord s = connected("c");
  s.phase.tag = PhaseTag::Failed;
  // The no-retry mark decides the severity: a failure that will not be tried again is an error,
  // and one that will be is a warning, as the change further down shows.
  s.last_error = mqtt::engine::SessionError{.text = "certificate verify failed", .no_retry = true};
  // The disconnect carries a reason text, a time and code 0x8B. The title joins the code and the
  // text, and the time gives the "2 s ago" line.
  s.broker_disconnect = mqtt::engine::BrokerDisconnectInfo{"Server shutting down", std::nullopt, static_cast<std::uint64_t>(now - 2'000), 0x8B};
  auto w = connection_health_warnings(p, &s, {}, std::nullopt, now);
  ASSERT_EQ(titles(w), (std::vector<std::string>{"Connection failed", "The broker disconnected: 0x8B Server shutting down"}));
  EXPECT_EQ(w[0].detail, "mqtt://127.0.0.1:1883");
  EXPECT_EQ(w[0].more[0], "certificate verify failed");
  EXPECT_EQ(w[0].severity, korv::Severity::error);
  EXPECT_EQ(w[1].more[0], "2 s ago");
  s.last_error->no_retry = false;
  EXPECT_EQ(connection_health_warnings(p, &s, {}, std::nullopt, now)[0].severity, korv::Severity::warning);

  MqttSessionRecord t = connected("c");
  // A second record starts clean, so the failure and the disconnect above cannot add to the TLS
  // findings.
  t.tls_summary = mqtt::engine::TlsSummary{};
  mqtt::engine::CertificateInfo leaf;
  leaf.subject = "CN=localhost";
  leaf.not_after_ms = now + 10 * day;
  t.tls_summary->peer_certificates.push_back(leaf);
  // Verification being off is reported beside the expiry, and its action opens the connection
  // editor, where the setting is changed.
  t.tls_summary->verification_off = true;
  w = connection_health_warnings(p, &t, {}, std::nullopt, now);
  ASSERT_EQ(titles(w), (std::vector<std::string>{"Broker certificate expires in 10 days", "Broker certificate not verified"}));
  EXPECT_EQ(w[1].more[0], "Verification is off: any machine at that address gets the password");
  EXPECT_EQ(w[1].action->action, "edit:c");

  // Receive Maximum: only the simulator's own connection, only the first client of its id.
  p.sim = true;
  MqttSessionRecord u = connected("c");
  u.connack = mqtt::engine::ConnackInfo{};
  u.negotiated = mqtt::engine::NegotiatedLimits{};
  // The negotiated client id links this session to its row in the simulator's client list.
  u.negotiated->client_id = "korvel-sim";
  mqtt::engine::MqttSimStatus sim;
  auto sim_client = [](std::uint64_t inflight, std::uint64_t queued) {
    mqtt::engine::SimClientRow row;
    row.client_id = "korvel-sim";
    row.inflight = inflight;
    row.queued = queued;
    row.receive_maximum = 10;
    return row;
  };
  // Two rows share the client id. The first is idle and the second is full, and the empty result
  // shows that the first match is the one that counts.
  sim.clients.push_back(sim_client(0, 0));
  sim.clients.push_back(sim_client(10, 4));
  EXPECT_TRUE(connection_health_warnings(p, &u, {}, sim, now).empty());
  // Now the first row is full, with 10 of 10 in flight. The 3 queued messages of this row are
  // reported, not the 4 of the second.
  sim.clients[0].inflight = 10, sim.clients[0].queued = 3;
  w = connection_health_warnings(p, &u, {}, sim, now);
  ASSERT_EQ(titles(w), std::vector<std::string>{"Receive Maximum reached"});
  EXPECT_EQ(w[0].detail, "10 of 10 in flight");
  EXPECT_EQ(w[0].more[0], "The broker holds 3 QoS 1 messages");
  // The same figures give nothing once the profile is not the simulator's own.
  p.sim = false;
  EXPECT_TRUE(connection_health_warnings(p, &u, {}, sim, now).empty());
}

// Shared setup for the module tests: the fixture object owns the module, the front end and the
// fake engine, and m points into it. A test normally adds profiles first and publishes sessions
// after that.
struct Explorer : ::testing::Test {
  ModuleFixture f;
  MqttModule* m = nullptr;
  void SetUp() override {
    m = &f.make();
    // The module's clock is set by hand, so ages and remaining days do not depend on when the test
    // runs.
    m->now_ms() = now;
  }
  // Appends to the module's own list. Several tests adjust the profile through back() right after
  // this call, so such changes have to come before the next add.
  void add(MqttProfile p) { m->profiles().push_back(std::move(p)); }
  // Goes through the shared model, the way the front end gets its session data, and does not touch
  // the profiles. The connection id in the record ties the two together.
  void session(MqttSessionRecord s) {
    f.engine.shared->publish([&](MqttSharedModel& model) { model.sessions.push_back(std::move(s)); });
  }
  // The entry carries the id alone, so the answers have to be looked up by id in the module.
  korv::ConnectionEntry entry(std::string id) {
    korv::ConnectionEntry e;
    e.id = std::move(id);
    return e;
  }
  std::vector<std::string> note_texts(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& n : f.front->row_notes(entry(id))) out.push_back(n.text);
    return out;
  }
};

TEST_F(Explorer, RowNotesByState) {
  add(profile("a"));
  add(profile("closed"));
  add(profile("connecting"));
  add(profile("again"));
  add(profile("failed"));
  add(profile("plain"));
  // Applies to the profile added just before, "plain", as does the version below.
  m->profiles().back().safety = SafetyLevel::read_only;
  m->profiles().back().version = mqtt::MqttVersion::V311;
  add(profile("sim"));
  m->profiles().back().sim = true;
  add(profile("problems"));

  auto closed = connected("closed");
  closed.phase.tag = PhaseTag::Disconnected;
  session(closed);
  auto connecting = connected("connecting");
  connecting.phase.tag = PhaseTag::Connecting;
  session(connecting);
  auto again = connected("again");
  // The phase holds the attempt number, which the row shows as "attempt 3".
  again.phase = {PhaseTag::Reconnecting, 3, 0};
  session(again);
  auto failed = connected("failed");
  failed.phase.tag = PhaseTag::Failed;
  // The row shows the error's own text, so the word "odd" can be followed from the record to the
  // note.
  failed.last_error = mqtt::engine::SessionError{.text = "odd", .kind = static_cast<mqtt::engine::SessionErrorKind>(9)};
  session(failed);
  auto plain = connected("plain");
  // The session's protocol flag agrees with the 3.1.1 version set in the profile.
  plain.is_v5 = false;
  plain.connect_request = mqtt::engine::ConnectRequest{};
  plain.connect_request->keep_alive = 60;
  plain.connack = mqtt::engine::ConnackInfo{};
  plain.negotiated = mqtt::engine::NegotiatedLimits{};
  plain.negotiated->keep_alive = 30;  // a note: no problem count
  session(plain);
  auto sim = connected("sim");
  sim.tls = true;
  sim.tls_summary = mqtt::engine::TlsSummary{};
  sim.tls_summary->version = "TLS 1.3";
  session(sim);
  auto problems = connected("problems");
  problems.tls = true;
  problems.tls_summary = mqtt::engine::TlsSummary{};  // the library named no version
  mqtt::engine::SubscriptionRow refused;
  // A refused subscription is a real problem, unlike the revised keep-alive above, so this row
  // gets a count.
  refused.filter = "x", refused.state = mqtt::engine::SubscriptionState::Refused, refused.code = 0x87;
  problems.subscription_rows = {refused};
  session(problems);

  EXPECT_EQ(note_texts("unknown"), std::vector<std::string>{});
  // A saved profile without a session and a session that was closed read the same in the row.
  for (const auto* id : {"a", "closed"}) {
    const auto notes = f.front->row_notes(entry(id));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "Not connected");
    EXPECT_EQ(notes[0].badge, "offline");
  }
  EXPECT_EQ(note_texts("connecting"), std::vector<std::string>{"Connecting\xE2\x80\xA6"});
  const auto reconnecting = f.front->row_notes(entry("again"));
  EXPECT_EQ(reconnecting.at(0).text, "Reconnecting, attempt 3");
  // The shell unfolds a connection that is not connected only when the front end says it has
  // rows: one with a session record keeps its pages while it reconnects or after it failed.
  for (const auto* id : {"again", "failed", "connecting", "closed"})
    EXPECT_TRUE(f.front->shows_children_offline(id)) << id;
  EXPECT_FALSE(f.front->shows_children_offline("a")) << "no session";
  EXPECT_FALSE(f.front->shows_children_offline("unknown"));
  EXPECT_EQ(reconnecting[0].tone, korv::Tone::warning);
  const auto fail = f.front->row_notes(entry("failed"));
  // A failed connection has two notes: the reason, and an offer to retry that carries the action
  // to run.
  ASSERT_EQ(fail.size(), 2u);
  EXPECT_EQ(fail[0].text, "odd");
  EXPECT_EQ(fail[0].badge, "failed");
  EXPECT_EQ(fail[0].tone, korv::Tone::danger);
  EXPECT_EQ(fail[1].text, "Connect again");
  EXPECT_EQ(fail[1].action_label, "Retry");
  EXPECT_EQ(fail[1].action, "connect:failed");
  // Notes about safety come before the connection state. The missing TLS and the read-only setting
  // have rows of their own, and the keep-alive finding adds no problem count.
  EXPECT_EQ(note_texts("plain"), (std::vector<std::string>{"No TLS: plain TCP", "Read-only: publishing is hidden",
                                                            "Connected \xC2\xB7 MQTT 3.1.1"}));
  const auto serving = f.front->row_notes(entry("sim"));
  ASSERT_EQ(serving.size(), 1u);
  // The simulator's own connection says "Serving" where others say "Connected".
  EXPECT_EQ(serving[0].text, "Serving \xC2\xB7 MQTT 5 \xC2\xB7 TLS 1.3");
  EXPECT_EQ(serving[0].tone, korv::Tone::highlighted);
  const auto counted = f.front->row_notes(entry("problems"));
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].text, "1 problem");
  EXPECT_EQ(counted[0].tone, korv::Tone::warning);
  // With no version in the TLS summary, the row falls back to the bare word TLS.
  EXPECT_EQ(counted[1].text, "Connected \xC2\xB7 MQTT 5 \xC2\xB7 TLS");
  EXPECT_EQ(counted[1].tone, korv::Tone::good_second);
}

// The list is put together from three sources of order: start-up problems, then severity, then the
// order of the saved profiles.
TEST_F(Explorer, ProblemsKeepTheStartUpProblemFirstAndTheSavedOrder) {
  korv::Problem startup;
  startup.title = "connections.json was unreadable";
  startup.severity = korv::Severity::warning;
  m->startup_problems() = {startup};
  add(profile("one"));
  add(profile("two"));
  // The sessions are published in the reverse of the saved order, so a list that followed the
  // sessions would fail.
  for (const auto* id : {"two", "one"}) {
    auto s = connected(id);
    mqtt::engine::SubscriptionRow refused;
    refused.filter = id, refused.state = mqtt::engine::SubscriptionState::Refused, refused.code = 0x87;
    s.subscription_rows = {refused};
    // Each session also gets a finding of the lowest level. Both of these must come after the two
    // refusals, not beside their own connection's refusal.
    for (int i = 0; i < 100; ++i) s.topics.emplace(fmt::format("bench/storm/{}", i), mqtt::engine::TopicEntry{});
    session(s);
  }
  const auto list = f.front->problems();
  // One start-up problem, two refusals and two notes about retained messages make five.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].title, "connections.json was unreadable");
  EXPECT_EQ(list[1].connection, "one");
  EXPECT_EQ(list[1].severity, korv::Severity::warning);
  EXPECT_EQ(list[2].connection, "two");
  EXPECT_EQ(list[2].severity, korv::Severity::warning);
  EXPECT_EQ(list[3].title, "100 retained messages");
  EXPECT_EQ(list[3].connection, "one");
  EXPECT_EQ(list[4].connection, "two");
}

TEST_F(Explorer, StatusCellsAndBreadcrumbs) {
  // This port is not the default one, so the crumb further down must show it as it was saved.
  add(profile("e2e", "mqtt://127.0.0.1:41883"));
  add(profile("tls", "mqtts://broker.example:8883"));
  add(profile("ws", "ws://broker.example:9001"));
  auto s = connected("e2e");
  s.negotiated = mqtt::engine::NegotiatedLimits{};
  s.negotiated->keep_alive = 30;
  session(s);

  auto e = entry("e2e");
  // The second argument is the tab in front. The protocol cell depends on it, while the later
  // calls pass an empty tab because they read other cells.
  auto cells = f.front->status_cells(&e, mqtt_page_key(PageKind::topics, "e2e"));
  EXPECT_EQ(cells.connection, "MQTT 5 \xC2\xB7 no TLS");
  ASSERT_EQ(cells.first.size(), 2u);
  EXPECT_EQ(cells.first[0].text, "0.0 msg/s");
  EXPECT_EQ(cells.first[1].text, "keep-alive 30 s");
  EXPECT_EQ(cells.first[1].min_width, 960.0f);
  ASSERT_EQ(cells.second.size(), 1u);
  EXPECT_EQ(cells.second[0].text, "mqtt://127.0.0.1:41883");
  EXPECT_EQ(cells.protocol, "publishes ask for the topic");
  // The published record is changed in place, not added again, and one round trip of 12 ms is
  // enough to extend the keep-alive cell.
  f.engine.shared->publish([&](MqttSharedModel& model) { model.sessions[0].round_trips.push_back({0, 12}); });
  EXPECT_EQ(f.front->status_cells(&e, {}).first[1].text, "keep-alive 30 s \xC2\xB7 12 ms");

  auto t = entry("tls");
  // No session exists for this profile, so the TLS text follows from the address scheme, and there
  // is no rate or keep-alive to show.
  cells = f.front->status_cells(&t, {});
  EXPECT_EQ(cells.connection, "MQTT 5 \xC2\xB7 TLS");
  EXPECT_TRUE(cells.first.empty());
  auto none = entry("none");
  EXPECT_EQ(f.front->status_cells(&none, {}).connection, "");

  Frame frame(now);
  // Reduces the crumbs to their labels; the same frame serves each call.
  auto crumbs = [&](korv::TabRef tab) {
    std::vector<std::string> out;
    for (const auto& c : f.front->breadcrumbs(tab, frame.ctx)) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(crumbs(mqtt_page_key(PageKind::topics, "e2e")), (std::vector<std::string>{"127.0.0.1:41883", "Topics"}));
  // The page state is a variant chosen by the page kind, so the type named here has to match the
  // kind, or the access throws. The selected topic then adds its last level, "temp", as a third
  // crumb.
  std::get<TopicsPageState>(m->page_state("tls", PageKind::topics)).selected = "a/b/temp";
  EXPECT_EQ(crumbs(mqtt_page_key(PageKind::topics, "tls")), (std::vector<std::string>{"broker.example:8883", "Topics", "temp"}));
  // The selection belongs to the Topics page and adds nothing to the Packets page of the same
  // connection.
  EXPECT_EQ(crumbs(mqtt_page_key(PageKind::packets, "tls")), (std::vector<std::string>{"broker.example:8883", "Packets"}));
  EXPECT_EQ(crumbs(mqtt_page_key(PageKind::subs, "ws")),
            (std::vector<std::string>{"ws://broker.example:9001:0", "Subscriptions"}));
  // A tab can outlive its connection; an id that is not saved gives an empty path and no error.
  EXPECT_TRUE(crumbs(mqtt_page_key(PageKind::session, "deleted")).empty());
  korv::TabRef map = korv::TabRef::make("map");
  map.item = "plant";
  EXPECT_EQ(crumbs(map), std::vector<std::string>{"plant.mqmap.yaml"});
  map.item = "plant-line.mqmap.yaml";  // the item of a tab opened from the map's file
  EXPECT_EQ(crumbs(map), std::vector<std::string>{"plant-line.mqmap.yaml"});
}

// Checks that a pasted frame gets a format name where its bytes fit completely, and no answer
// otherwise.
TEST_F(Explorer, DetectFrameNamesTheFormatOfAPastedFrame) {
  mqtt::sparkplug::Payload with_metric;
  with_metric.timestamp = 1'700'000'000'000;
  with_metric.metrics.emplace_back();
  with_metric.metrics.back().name = "temp";
  with_metric.metrics.back().datatype = 9;
  with_metric.metrics.back().value = mqtt::sparkplug::MetricValue::of_float(21.5f);
  const mqtt::Bytes spb = mqtt::sparkplug::encode_sparkplug_payload(with_metric);
  struct Case {
    const char* what;
    mqtt::Bytes bytes;
    std::optional<std::string> format;
  };
  // The parse result is dereferenced without a test, so the hex texts in the table have to be
  // valid.
  const auto hex = [](std::string_view text) { return *mqtt::parse_hex_payload(text); };
  // In the 3.1.1 frame the length byte 0C says that 12 bytes follow, and the level byte 04 tells
  // it from MQTT 5, which has 05 and one more byte for its empty properties. One byte too many or
  // too few leaves it unnamed. A Sparkplug payload needs at least one metric to count.
  const std::vector<Case> cases = {
      {"nothing", {}, std::nullopt},
      {"a single byte", {0x30}, std::nullopt},
      {"a 3.1.1 CONNECT", hex("10 0C 00 04 4D 51 54 54 04 02 00 3C 00 00"), "mqtt311"},
      {"an MQTT 5 CONNECT", hex("10 0D 00 04 4D 51 54 54 05 02 00 3C 00 00 00"), "mqtt5"},
      {"a CONNECT with a byte left over", hex("10 0C 00 04 4D 51 54 54 04 02 00 3C 00 00 00"), std::nullopt},
      {"a cut CONNECT", hex("10 0C 00 04 4D 51"), std::nullopt},
      {"a Sparkplug B payload", spb, "spb"},
      {"a payload of a timestamp and no metric", hex("08 01"), std::nullopt},
      {"bytes of neither", hex("FF FF FF"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = f.front->detect_frame(c.bytes);
    // Whether there is an answer is settled first, so the format is not read from an empty result.
    ASSERT_EQ(found.has_value(), c.format.has_value()) << (found ? found->format : "");
    if (!found) continue;
    EXPECT_EQ(found->format, *c.format);
    // Ties the detection to the decoder's list: the id and the label must come from the same
    // entry, otherwise the interface could offer a format that cannot be chosen.
    bool listed = false;
    for (const auto& format : f.front->decoder_formats())
      listed = listed || (format.id == found->format && format.label == found->text);
    EXPECT_TRUE(listed) << "the detection names one of the decoder's formats with its label";
  }
}

TEST_F(Explorer, MoveConnectionSavesTheNewSite) {
  add(profile("a"));
  Frame frame(now);
  // The function returns an error text, and an empty optional means success.
  EXPECT_EQ(f.front->move_connection(frame.ctx, "nope", "x"), "no saved connection has this id");
  EXPECT_EQ(f.front->move_connection(frame.ctx, "a", "line-2"), std::nullopt);
  EXPECT_EQ(m->profiles()[0].site, "line-2");
  // The file is read back from disk, which shows that the move was saved and not just changed in
  // memory.
  const auto saved = read_connections_json(f.config() / "connections.json");
  ASSERT_FALSE(saved.error);
  ASSERT_EQ(saved.profiles.size(), 1u);
  EXPECT_EQ(saved.profiles[0].site, "line-2");
}

TEST_F(Explorer, AddressChoicesAndParsingThroughTheModule) {
  add(profile("e2e"));
  auto s = connected("e2e");
  s.topics.emplace("site/line1/temp", topic_with("site/line1/temp", R"({"value": 21.5})"));
  session(s);
  const auto choices = f.front->address_choices("e2e");
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(std::get<korv::MqttAddress>(choices[0].address.value), korv::MqttAddress::json_path("site/line1/temp", "$.value"));
  // An id with no session gives an empty list.
  EXPECT_TRUE(f.front->address_choices("other").empty());
  // The typed form goes through the same front end and must arrive at the same address that the
  // choice above offers.
  auto parsed = f.front->parse_address("e2e", "site/line1/temp \xC2\xB7 $.value");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<korv::MqttAddress>(parsed->value), korv::MqttAddress::json_path("site/line1/temp", "$.value"));
}

}  // namespace

namespace {

// Adds a way to run an action by its text and to pick out the requests it left, so a test can say
// what was asked of the workbench without opening a window.
struct Actions : Explorer {
  // Runs the action in a frame of its own; the requests it queued.
  std::vector<korv::WorkbenchRequest> run(std::string_view action) {
    // A new frame for each action keeps the requests of earlier actions out of the result.
    Frame frame(now);
    f.front->run_action(frame.ctx, action);
    return std::move(frame.requests);
  }
  // Requests of other kinds are dropped, so an empty result means that no tab was asked for, not
  // that nothing happened.
  std::vector<korv::TabRef> tabs(const std::vector<korv::WorkbenchRequest>& requests) {
    std::vector<korv::TabRef> out;
    for (const auto& r : requests)
      if (const auto* t = std::get_if<korv::request::OpenTab>(&r)) out.push_back(t->tab);
    return out;
  }
  // The same filter for notices; the tests use it for both success and failure messages.
  std::vector<korv::request::Notice> notices(const std::vector<korv::WorkbenchRequest>& requests) {
    std::vector<korv::request::Notice> out;
    for (const auto& r : requests)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(*n);
    return out;
  }
};

TEST_F(Actions, VerbGrammar) {
  add(profile("cold"));
  // A missing page means that the action must open nothing. The last member has a default, so rows
  // about other pages can leave it out.
  struct Case {
    std::string action;
    std::optional<PageKind> page;
    std::uint32_t selected_sub = 0;
  };
  // A bad subscription id still opens the page, just without a selection. The value 4294967296 is
  // one more than 32 bits can hold and counts as bad, while +7 is read as 7. Without the second
  // colon, as in "subs:cold", the action is not complete and opens nothing.
  for (const auto& c : std::vector<Case>{{"subs:cold:+7", PageKind::subs, 7},
                                         {"subs:cold:x", PageKind::subs, 0},
                                         {"subs:cold:-7", PageKind::subs, 0},
                                         {"subs:cold:", PageKind::subs, 0},
                                         {"subs:cold:4294967296", PageKind::subs, 0},
                                         {"subs:cold", std::nullopt},
                                         {"open:cold:nonsense", std::nullopt},
                                         {"open:cold:topics", PageKind::topics},
                                         {"session:cold", PageKind::session},
                                         {"sparkplug:cold", std::nullopt},
                                         {"frobnicate:cold", std::nullopt},
                                         {"", std::nullopt}}) {
    // Clearing the stored page states keeps the id selected by one case from showing up in the
    // next.
    m->session_views().clear();
    const auto opened = tabs(run(c.action));
    if (!c.page) {
      EXPECT_TRUE(opened.empty()) << c.action;
      continue;
    }
    ASSERT_EQ(opened.size(), 1u) << c.action;
    EXPECT_EQ(opened[0], mqtt_page_key(*c.page, "cold")) << c.action;
    if (*c.page == PageKind::subs) {
      // An absent selection is read as 0, which is how the table writes it.
      EXPECT_EQ(std::get<SubsPageState>(m->page_state("cold", PageKind::subs)).selected_id.value_or(0), c.selected_sub) << c.action;
    }
  }
  // A topic may hold colons itself, so the text after the second colon is taken whole.
  ASSERT_EQ(tabs(run("topic:cold:a:b")).size(), 1u);
  EXPECT_EQ(std::get<TopicsPageState>(m->page_state("cold", PageKind::topics)).selected, "a:b");
  // These two verbs ask for something other than a tab, so the requests are read directly.
  const auto certs = run("certs:cold");
  ASSERT_EQ(certs.size(), 1u);
  EXPECT_EQ(std::get<korv::request::ShowSideView>(certs[0]).view, korv::SideView::certificates);
  const auto record = run("record:cold");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(std::get<korv::request::ToggleRecording>(record[0]).connection, "cold");
}

TEST_F(Actions, ConnectFailureAndDisconnect) {
  // An address that cannot be used for connecting, so the failure comes at once and ends in a
  // notice.
  add(profile("bad", "ws://nowhere"));
  add(profile("e2e"));
  auto failed = notices(run("connect:bad"));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].title, "Not connected");
  EXPECT_FALSE(failed[0].detail.empty());
  // The id is marked for automatic connection even though this attempt failed.
  EXPECT_TRUE(m->auto_connect_ids().contains("bad"));

  auto off = notices(run("disconnect:e2e"));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].title, "e2e disconnected");
  EXPECT_EQ(off[0].detail, "DISCONNECT 0x00 Normal disconnection \xC2\xB7 the will is not published");
  // The notice is text for the user; the command is what the engine acts on. It must name the same
  // connection and must not ask for the will.
  const auto sent = f.engine.of<mqtt::engine::cmd::Disconnect>(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].conn, "e2e");
  EXPECT_FALSE(sent[0].with_will);
}

// A user-name connection saved past the dialog's guard ("Save" stays possible) is not
// connected where its password could be read: plain TCP to a live plant, or a broker whose
// certificate is not verified. A bench over plain TCP and a verified TLS broker connect.
TEST_F(Actions, ConnectRefusesToSendAPasswordWhereTheDialogsGuardWould) {
  struct Case {
    std::string id, url;
    SafetyLevel safety;
    std::optional<bool> verify;
    std::string refusal;  // empty: connected
  };
  // The cases pair each refusal with a near neighbour that is allowed: plain TCP is refused for a
  // live plant but not for a bench, and TLS is refused when verification is off but not when it is
  // on.
  const std::vector<Case> cases = {
      {"live-plain", "mqtt://127.0.0.1:1883", SafetyLevel::live, std::nullopt,
       "Not sent: a password over plain TCP to a live plant; use mqtts://"},
      {"unverified", "mqtts://127.0.0.1:8883", SafetyLevel::bench, false,
       "Not sent: the broker certificate is not verified; turn verification on or trust its CA"},
      {"bench-plain", "mqtt://127.0.0.1:1883", SafetyLevel::bench, std::nullopt, ""},
      {"live-verified", "mqtts://127.0.0.1:8883", SafetyLevel::live, true, ""},
  };
  for (const auto& c : cases) {
    auto p = profile(c.id, c.url);
    p.identity = Username{"korv-ops"};
    p.safety = c.safety;
    // The TLS settings are given where a case names verification; the plain TCP cases leave them
    // unset.
    if (c.verify) p.tls = Tls{*c.verify, "", "", "1.2"};
    add(p);
    // Each connection has a password for the session, so a refusal here cannot come from a missing
    // one.
    m->session_passwords().insert_or_assign(c.id, mqtt::engine::SecretBytes(std::string("pw")));
  }
  // A second loop, because the profiles are complete before the first connection is tried.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto shown = notices(run("connect:" + c.id));
    if (c.refusal.empty()) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Not connected");
    EXPECT_EQ(shown[0].detail, c.refusal);
  }
  // The commands are the real proof: the two refused connections must not reach the engine, and
  // the two allowed ones arrive in the order they were asked for.
  std::vector<std::string> connected;
  for (const auto& c : f.engine.of<mqtt::engine::cmd::Connect>(2)) connected.push_back(c.conn);
  EXPECT_EQ(connected, (std::vector<std::string>{"bench-plain", "live-verified"}));
}

TEST_F(Actions, DeleteRemovesTheConnectionItsPagesAndBothSecrets) {
  add(profile("e2e"));
  add(profile("keep"));
  // The file has to hold both connections before the deletion, or the count of one read back later
  // would prove nothing.
  ASSERT_TRUE(m->save_profiles());
  // Both secrets are stored under keys built from the connection id, and the deletion must find
  // both.
  ASSERT_TRUE(f.secrets->write("mqtt/e2e/password", "pw"));
  ASSERT_TRUE(f.secrets->write("mqtt/e2e/client-key-passphrase", "kp"));
  f.update();  // starts the secret worker
  (void)m->page_state("e2e", PageKind::topics);
  const auto requests = run("delete:e2e");
  const auto n = notices(requests);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].title, "e2e deleted");
  ASSERT_EQ(m->profiles().size(), 1u);
  EXPECT_EQ(m->profiles()[0].id, "keep");
  EXPECT_EQ(read_connections_json(f.config() / "connections.json").profiles.size(), 1u);
  // The page state was created just before the action, so its absence now is the work of the
  // deletion.
  EXPECT_FALSE(m->session_views().contains({"e2e", PageKind::topics}));
  // The workbench is told as well, so it can drop what it holds for the connection.
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
    const auto* removed = std::get_if<korv::request::ConnectionRemoved>(&r);
    return removed && removed->connection == "e2e";
  }));
  EXPECT_EQ(f.engine.of<mqtt::engine::cmd::Remove>(1).size(), 1u);
  // The secrets are removed on a worker, so the test waits for the passphrase to go. The password
  // is then read without a wait, which relies on it having been removed before the passphrase.
  EXPECT_TRUE(korv_test::wait_until([&] { return !f.secrets->read("mqtt/e2e/client-key-passphrase")->has_value(); }, 2000ms));
  EXPECT_FALSE(f.secrets->read("mqtt/e2e/password")->has_value());
}

// The saved file decides: as long as it cannot be written, the profile, the engine session and the
// secrets must stay as they were.
TEST_F(Actions, ADeleteThatCannotBeSavedChangesNothing) {
  add(profile("e2e"));
  ASSERT_TRUE(m->save_profiles());
  ASSERT_TRUE(f.secrets->write("mqtt/e2e/password", "pw"));
  f.update();
  // A directory that is not empty takes the place of the temporary file, so the save cannot write
  // there, whatever rights the user has.
  std::filesystem::create_directories(f.config() / "connections.json.tmp" / "in-the-way");
  const auto requests = run("delete:e2e");
  const auto n = notices(requests);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].title, "Not deleted");
  EXPECT_FALSE(n[0].detail.empty());
  ASSERT_EQ(m->profiles().size(), 1u);
  EXPECT_TRUE(f.engine.of<mqtt::engine::cmd::Remove>().empty());
  EXPECT_FALSE(std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return std::holds_alternative<korv::request::ConnectionRemoved>(r); }));
  // There is no event to wait for when nothing should happen, so the worker gets a short time in
  // which a wrong removal would show.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(f.secrets->read("mqtt/e2e/password")->value_or(""), "pw");
}

TEST(SecretRemoval, TheFirstFailureStopsTheJob) {
  // A store that notes each key it is asked to delete and then fails, which makes it visible where
  // the job stops.
  struct Refusing final : korv::SecretBackend {
    std::vector<std::string> asked;
    std::string describe() const override { return "refusing"; }
    std::expected<std::optional<std::string>, std::string> read(std::string_view) override { return std::nullopt; }
    std::expected<void, std::string> write(std::string_view, std::string_view) override { return {}; }
    std::expected<void, std::string> delete_(std::string_view key) override {
      asked.emplace_back(key);
      return std::unexpected(std::string("the keyring is locked"));
    }
    std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
  } store;
  auto [tx, rx] = Channel<JobResult>::make();
  // The job is made and then called here with the store, on the test's own thread, so its result
  // is in the channel when the call returns.
  remove_saved_secrets_job(tx, {"mqtt/a/password", "mqtt/a/client-key-passphrase"})(store);
  // The list held two keys, and the second was not tried after the first had failed.
  EXPECT_EQ(store.asked, std::vector<std::string>{"mqtt/a/password"});
  std::optional<JobResult> result;
  (void)rx.poll(result);
  ASSERT_TRUE(result);
  // The failure travels through the channel as a notice, with the store's own error text as the
  // detail.
  const auto* notice = std::get_if<JobNotice>(&*result);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "The saved password was not removed");
  EXPECT_EQ(notice->detail, "the keyring is locked");
}

// Builds two equal sessions under different safety levels and a third profile with none, so
// differences in the menus come from safety and connection state.
TEST_F(Actions, MenusAndTheActionsList) {
  add(profile("bench"));
  add(profile("ro"));
  m->profiles().back().safety = SafetyLevel::read_only;
  add(profile("off"));
  for (const auto* id : {"bench", "ro"}) {
    auto s = connected(id);
    // The nodes are added in reverse, and the results still list edge1 first.
    for (const auto* node : {"edge2", "edge1"}) {
      auto& n = s.sparkplug.nodes[{"G", node}];
      n.group = "G", n.edge_node = node, n.online = true;
    }
    auto& pump = s.sparkplug.nodes[{"G", "edge1"}].devices["pump"];
    pump.device = "pump";
    pump.died_ms = 1'700'000'000'000;  // a DDEATH seen: dead, not unknown
    // The first name lies under the storm prefix and is left out of the actions list. The second
    // just begins with the same letters and must be kept, so the comparison has to include the
    // slash.
    s.topics.emplace("bench/storm/1", mqtt::engine::TopicEntry{});
    s.topics.emplace("bench/stormy", mqtt::engine::TopicEntry{});
    s.topics.emplace("spBv1.0/G/NDATA/edge1", mqtt::engine::TopicEntry{});
    session(s);
  }
  // An entry without a click handler is a separator and is written as dashes, so the grouping is
  // checked along with the labels.
  auto labels = [&](std::string_view id, std::optional<std::string> recording = std::nullopt) {
    std::vector<std::string> out;
    for (const auto& e : m->connection_menu_entries(id, recording)) out.push_back(e.click ? e.label : "---");
    return out;
  };
  // The menu offers a rebirth for the first node alone; the longer actions list further down has
  // one for each node.
  EXPECT_EQ(labels("bench"), (std::vector<std::string>{"Session", "Topics", "Sparkplug", "Packets", "Subscriptions",
                                                        "Browse topics", "---", "Publish\xE2\x80\xA6", "Rebirth edge1\xE2\x80\xA6",
                                                        "Record", "Edit connection\xE2\x80\xA6", "Disconnect", "---",
                                                        "Delete connection"}));
  // The read-only connection has no Publish and no Rebirth. The second argument names the
  // connection being recorded, which turns Record into Stop recording.
  EXPECT_EQ(labels("ro", "ro"), (std::vector<std::string>{"Session", "Topics", "Sparkplug", "Packets", "Subscriptions",
                                                           "Browse topics", "---", "Stop recording",
                                                           "Edit connection\xE2\x80\xA6", "Disconnect", "---",
                                                           "Delete connection"}));
  // Without a session there is nothing to browse and no Sparkplug page, and Connect replaces
  // Disconnect. Publish stays, because this profile is not read-only.
  EXPECT_EQ(labels("off"), (std::vector<std::string>{"Session", "Topics", "Packets", "Subscriptions", "---",
                                                       "Publish\xE2\x80\xA6", "Record", "Edit connection\xE2\x80\xA6",
                                                       "Connect", "---", "Delete connection"}));
  EXPECT_TRUE(labels("unknown").empty());

  std::vector<std::string> ids;
  for (const auto& a : f.front->actions()) ids.push_back(std::get<std::string>(a.target));
  // The targets are the same action texts that the verbs are read from. A device follows its node,
  // the read-only connection has neither rebirth nor publish, and the profile without a session
  // adds nothing.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "topic:bench:bench/stormy", "topic:bench:spBv1.0/G/NDATA/edge1", "sparkplug:bench:edge1",
                     "sparkplug:bench:pump", "rebirth:bench:edge1", "sparkplug:bench:edge2", "rebirth:bench:edge2",
                     "publish:bench", "topic:ro:bench/stormy", "topic:ro:spBv1.0/G/NDATA/edge1", "sparkplug:ro:edge1",
                     "sparkplug:ro:pump", "sparkplug:ro:edge2", "sim", "discover"}));
  const auto list = f.front->actions();
  // Index 3 is the pump of the first connection; its recorded death is named in the detail.
  EXPECT_EQ(list[3].detail, "bench \xC2\xB7 dead device");
  EXPECT_EQ(list[list.size() - 2].title, "Start the MQTT simulator");
  EXPECT_EQ(list.back().title, "Find MQTT brokers (mDNS and this computer)") << "the discovery entry is the last";
  EXPECT_EQ(f.front->simulator_offer()->title, "Start the MQTT simulator");
}

}  // namespace

namespace {

// Encodes a whole payload, so the tests go through the real decoder and not around it. The
// sequence number is given by the caller, who has to count on from one message to the next to
// avoid a gap.
mqtt::Bytes payload_of(std::vector<mqtt::sparkplug::Metric> metrics, std::uint64_t seq) {
  mqtt::sparkplug::Payload p;
  p.timestamp = static_cast<std::uint64_t>(now);
  p.seq = seq;
  p.metrics = std::move(metrics);
  return mqtt::sparkplug::encode_sparkplug_payload(p);
}

mqtt::sparkplug::Metric metric(std::string name, std::uint32_t type, mqtt::sparkplug::MetricValue value) {
  mqtt::sparkplug::Metric m;
  m.name = std::move(name);
  m.datatype = type;
  m.value = std::move(value);
  // The metric's own time is 100 ms before the payload's, so a test can tell which of the two was
  // used.
  m.timestamp = static_cast<std::uint64_t>(now - 100);
  return m;
}

// Keeps a session record of its own. Messages are applied to that record first, and reading a
// value publishes the record as it then stands.
struct TagValues : Explorer {
  MqttSessionRecord s = connected("e2e");
  // Runs the engine's own Sparkplug handling on the record, so births, data and deaths have the
  // same effects as messages from a broker. The time given is the arrival time, from which the age
  // of a death is counted.
  void apply(std::string_view topic, const mqtt::Bytes& payload, std::int64_t at) {
    auto t = mqtt::sparkplug::parse_sparkplug_topic(topic);
    ASSERT_TRUE(t) << topic;
    (void)mqtt::engine::sparkplug_apply_message(s.sparkplug, *t, payload, static_cast<std::uint64_t>(at));
  }
  // The kind of address follows from the arguments: a metric if there is one, else a JSON path,
  // else the whole topic. The time is that of the frame and can be later than the messages, to let
  // a value grow old.
  std::optional<korv::TagValue> value(std::string topic, std::optional<std::string> metric,
                                      std::optional<std::string> path = std::nullopt, std::int64_t at = now) {
    // Replaces the list of sessions with a copy, so repeated reads do not pile up records and the
    // fixture's own record can go on changing.
    f.engine.shared->publish([&](MqttSharedModel& model) { model.sessions = {s}; });
    korv::Tag tag;
    tag.connection = "e2e";
    tag.address = korv::TagAddress{metric ? korv::MqttAddress::sparkplug_metric(std::move(topic), std::move(*metric))
                                   : path ? korv::MqttAddress::json_path(std::move(topic), std::move(*path))
                                          : korv::MqttAddress(std::move(topic))};
    Frame frame(at);
    return f.front->tag_value(tag, frame.ctx);
  }
};

TEST_F(TagValues, SparkplugMetricsWithTheirLiveness) {
  add(profile("e2e"));
  using MV = mqtt::sparkplug::MetricValue;
  {
    // This read comes before a session is published, so it is written out and does not use the
    // helper, which would publish one.
    korv::Tag tag;
    tag.connection = "e2e";
    tag.address = korv::TagAddress{korv::MqttAddress::sparkplug_metric("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room")};
    Frame frame(now);
    EXPECT_FALSE(f.front->tag_value(tag, frame.ctx)) << "no session: offline";
  }
  // The sequence runs 0, 1, 2 and 3 over the births, the data and the device's death, so no gap
  // disturbs the values. The metric "big" is 2 to the power of 63, one above the largest signed
  // 64-bit number.
  apply("spBv1.0/Bench/NBIRTH/edge1", payload_of({metric("bdSeq", 8, MV::of_long(7)), metric("big", 8, MV::of_long(1ull << 63))}, 0), now - 1000);
  apply("spBv1.0/Bench/DBIRTH/edge1/pump-1",
        payload_of({metric("temp_room", 9, MV::of_float(21.0f)), metric("mode", 12, MV::of_string("auto"))}, 1), now - 900);
  // A null needs both steps: the mark is set and the value is taken away, as a metric sent as null
  // carries no value.
  auto null_metric = metric("mode", 12, MV::of_string("x"));
  null_metric.is_null = true;
  null_metric.value.reset();
  apply("spBv1.0/Bench/DDATA/edge1/pump-1", payload_of({metric("temp_room", 9, MV::of_float(22.25f)), null_metric}, 2), now - 500);

  auto v = value("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room");
  ASSERT_TRUE(v);
  // The data message's 22.25 has replaced the 21.0 of the birth.
  EXPECT_DOUBLE_EQ(std::get<double>(v->value), 22.25);
  EXPECT_EQ(v->raw, "float_value 00 00 B2 41");
  EXPECT_EQ(v->note, "22.25");
  EXPECT_FALSE(v->stale);
  EXPECT_FALSE(v->message);
  EXPECT_EQ(v->status, korv::ValueStatus::good);
  // The source time is the metric's own, not the payload's, which would be 100 ms later.
  EXPECT_EQ(v->source_time_ms, now - 100);

  v = value("spBv1.0/Bench/DDATA/edge1/pump-1", "mode");
  EXPECT_EQ(v->message, "null (is_null)");
  EXPECT_EQ(v->status, korv::ValueStatus::no_value);
  v = value("spBv1.0/Bench/NDATA/edge1", "big");
  // The number does not fit a signed 64-bit integer and is given as a double, which holds this
  // power of two exactly.
  EXPECT_DOUBLE_EQ(std::get<double>(v->value), 9223372036854775808.0);

  struct Note {
    std::string topic, metric, message;
  };
  // Each row fails one step later than the one before in the search for a metric: the topic, the
  // node's birth, then the metric in the birth of the node or the device. The message names the
  // step, so the user knows what is missing.
  for (const auto& n : std::vector<Note>{
           {"spBv1.0/STATE/host", "x", "spBv1.0/STATE/host is not a Sparkplug topic"},
           {"site/line1/temp", "x", "site/line1/temp is not a Sparkplug topic"},
           {"spBv1.0/Bench/NDATA/edge9", "x", "no NBIRTH of edge9 seen on this connection"},
           {"spBv1.0/Bench/NDATA/edge1", "temp_room", "temp_room is not in the NBIRTH of edge1"},
           {"spBv1.0/Bench/DDATA/edge1/pump-1", "speed", "speed is not in the DBIRTH of pump-1"},
       }) {
    v = value(n.topic, n.metric);
    ASSERT_TRUE(v) << n.topic;
    EXPECT_EQ(v->message, n.message);
    EXPECT_EQ(v->status, korv::ValueStatus::no_value);
    EXPECT_FALSE(v->raw);
    // Without a value there is no message time to show, so the time is that of the frame.
    EXPECT_EQ(v->time_ms, now);
  }

  // A death keeps the last value and marks it uncertain, so 22.25 can still be read together with
  // the reason not to rely on it.
  apply("spBv1.0/Bench/DDEATH/edge1/pump-1", payload_of({}, 3), now - 90'000);
  v = value("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room");
  EXPECT_TRUE(v->stale);
  EXPECT_EQ(v->status, korv::ValueStatus::uncertain);
  EXPECT_TRUE(v->message->starts_with("DDEATH ")) << *v->message;
  EXPECT_TRUE(v->message->ends_with("ago: pump-1 is dead, its last value is stale")) << *v->message;
  EXPECT_DOUBLE_EQ(std::get<double>(v->value), 22.25);

  // The bdSeq 7 is the one from the node's birth. The value is read 9,000 seconds later, which is
  // two and a half hours, and the text rounds down to 2 h.
  apply("spBv1.0/Bench/NDEATH/edge1", payload_of({metric("bdSeq", 8, MV::of_long(7))}, 0), now - 1);
  v = value("spBv1.0/Bench/NDATA/edge1", "bdSeq", std::nullopt, now + 9 * 1000 * 1000);
  EXPECT_TRUE(v->message->starts_with("NDEATH 2 h ago: edge1 is dead")) << *v->message;
  // Three things are true of this metric: it is null, its device is dead and its node is dead. The
  // node's death is the one reported.
  v = value("spBv1.0/Bench/DDATA/edge1/pump-1", "mode");
  EXPECT_TRUE(v->message->starts_with("NDEATH ")) << "the death note wins over null";
}

TEST_F(TagValues, JsonTagsReadTheTopicsPayload) {
  add(profile("e2e"));
  s.topics.emplace("site/line1/temp", topic_with("site/line1/temp", R"({"value": 21.5, "ok": true})"));
  auto v = value("site/line1/temp", std::nullopt, "$.value");
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(std::get<double>(v->value), 21.5);
  EXPECT_EQ(v->status, korv::ValueStatus::good);
  // Without a path the whole payload is the value, written again as compact JSON with its keys
  // sorted, so ok comes before value.
  v = value("site/line1/temp", std::nullopt);
  EXPECT_EQ(std::get<std::string>(v->value), R"({"ok":true,"value":21.5})");
  v = value("site/line1/temp", std::nullopt, "$.missing");
  EXPECT_EQ(v->message, "$.missing is not in the payload");
  EXPECT_EQ(v->status, korv::ValueStatus::no_value);
  // Read 20 s after the message, the value is still returned, with the stale mark and the age
  // beside it.
  v = value("site/line1/temp", std::nullopt, "$.ok", now + 20'000);
  EXPECT_TRUE(std::get<bool>(v->value));
  EXPECT_TRUE(v->stale);
  EXPECT_EQ(v->message, "No message for 20 s");
  EXPECT_EQ(value("other", std::nullopt)->message, "Nothing received on other");
}

}  // namespace

namespace {

// Reduces the rows to their titles in order. A node and its devices then appear as a flat list,
// and the depths are checked separately where they matter.
std::vector<std::string> row_titles(const std::vector<ExplorerRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

// One online node with a live device between two dead ones, and one dead node whose name starts
// with a letter outside ASCII. The live device is in the middle, so a plain sort by name cannot
// pass for the expected order.
MqttSessionRecord sparkplug_session() {
  MqttSessionRecord s = connected("e2e");
  auto& n1 = s.sparkplug.nodes[{"G", "edge1"}];
  n1.group = "G", n1.edge_node = "edge1", n1.online = true, n1.last_seq = 4;
  for (auto [id, alive] : std::vector<std::pair<const char*, bool>>{{"a", false}, {"b", true}, {"c", false}}) {
    n1.devices[id].device = id;
    n1.devices[id].online = alive;
    // A time of death is what makes a device dead; being offline without one means that its birth
    // was not seen.
    if (!alive) n1.devices[id].died_ms = 1;
  }
  auto& n2 = s.sparkplug.nodes[{"G", "Édge2"}];
  n2.group = "G", n2.edge_node = "Édge2", n2.died_ms = 1;
  return s;
}

TEST(ExplorerRows, PageRowsCellsAndSparkplugOrder) {
  MqttSessionRecord s = sparkplug_session();
  s.packet_counter = 12'345;
  s.subscription_rows.resize(2);
  s.topics.emplace("a", mqtt::engine::TopicEntry{});
  // The arguments after the session are whether it is the simulator's, the number of active faults
  // and the time.
  auto rows = explorer_rows(s, true, 1, now);
  // The live device b comes before the dead a and c, and the online node before the dead one. The
  // Simulator row is there because the flag is set.
  EXPECT_EQ(row_titles(rows), (std::vector<std::string>{"Simulator", "Session", "Topics", "Sparkplug", "edge1", "b", "a", "c",
                                                         "Édge2", "Packets", "Subscriptions"}));
  using K = RowCell::Kind;
  EXPECT_EQ(rows[0].cells, (std::vector<RowCell>{{K::alert, "1 fault", ""}}));
  EXPECT_EQ(explorer_rows(s, true, 3, now)[0].cells[0].text, "3 faults");
  EXPECT_EQ(explorer_rows(s, true, 0, now)[0].cells[0], (RowCell{K::quiet, "serving", ""}));
  // No CONNACK has been recorded yet, so a dash stands where the keep-alive will be.
  EXPECT_EQ(rows[1].cells[0].text, "\xE2\x80\x94");
  EXPECT_EQ(rows[2].cells[0].text, "1 \xC2\xB7 0.0/s");
  ASSERT_EQ(rows[3].cells.size(), 2u);
  EXPECT_EQ(rows[3].cells[0].kind, K::warn);
  EXPECT_EQ(rows[3].cells[0].text, "3");  // a, c and the dead node
  // The second cell is the total: two nodes and three devices.
  EXPECT_EQ(rows[3].cells[1].text, "5");
  EXPECT_EQ(rows[4].cells[0].text, "seq 4");
  EXPECT_TRUE(rows[4].menu);
  EXPECT_EQ(rows[4].depth, 3u);
  EXPECT_TRUE(rows[5].cells.empty());
  EXPECT_EQ(rows[6].cells[0], (RowCell{K::warn, "DDEATH", MQ_GLYPH("skull")}));
  // Devices sit one level below their node, which has depth 3.
  EXPECT_EQ(rows[6].depth, 4u);
  EXPECT_EQ(rows[8].cells[0], (RowCell{K::alert, "NDEATH", ""}));
  EXPECT_EQ(rows[9].cells[0].text, "12,345");
  EXPECT_EQ(rows[10].cells[0].text, "2");

  s.connack = mqtt::engine::ConnackInfo{};
  s.negotiated = mqtt::engine::NegotiatedLimits{};
  s.negotiated->keep_alive = 30;
  // Without the simulator flag the first row is Session, so index 0 now means another row than
  // above.
  EXPECT_EQ(explorer_rows(s, false, 0, now)[0].cells[0].text, "30 s");
  // The negotiated keep-alive is still in the record, but while the session reconnects its state
  // is shown instead.
  s.phase.tag = PhaseTag::Reconnecting;
  EXPECT_EQ(explorer_rows(s, false, 0, now)[0].cells[0].text, "reconnecting");
  EXPECT_EQ(explorer_rows(connected("x"), false, 0, now)[2].cells, (std::vector<RowCell>{{K::plain, "0", ""}}));

  // A node and a device whose births the session has not seen (it subscribed later) are not
  // dead: no NDEATH or DDEATH, and not counted.
  MqttSessionRecord late = sparkplug_session();
  // Taking the time of death away leaves both offline, which separates "not seen yet" from "dead".
  late.sparkplug.nodes[{"G", "Édge2"}].died_ms.reset();
  late.sparkplug.nodes[{"G", "edge1"}].devices["a"].died_ms.reset();
  const auto unseen = explorer_rows(late, false, 0, now);
  EXPECT_EQ(unseen[2].cells[0].text, "1") << "only c is dead";
  EXPECT_EQ(unseen[5].title, "a");
  EXPECT_EQ(unseen[5].cells, (std::vector<RowCell>{{K::quiet, "no birth yet", ""}}));
  EXPECT_EQ(unseen[7].title, "Édge2");
  EXPECT_EQ(unseen[7].cells, (std::vector<RowCell>{{K::quiet, "no birth yet", ""}}));
}

TEST(ExplorerRows, SearchKeepsMatchesAndTheirAncestors) {
  const auto rows = explorer_rows(sparkplug_session(), false, 0, now);
  // Topics, Packets and Subscriptions match because their own titles hold the letter c. Sparkplug
  // and edge1 do not match and are kept as the ancestors of device c.
  EXPECT_EQ(row_titles(filter_rows(rows, "c")), (std::vector<std::string>{"Topics", "Sparkplug", "edge1", "c",
                                                                           "Packets", "Subscriptions"}));
  EXPECT_EQ(row_titles(filter_rows(rows, "b")), (std::vector<std::string>{"Sparkplug", "edge1", "b", "Subscriptions"}));
  EXPECT_TRUE(filter_rows(rows, "seq").empty()) << "only titles count";
  // The query is in small letters and the title has a capital É, so the comparison folds letters
  // outside ASCII too.
  EXPECT_EQ(row_titles(filter_rows(rows, "édge")), (std::vector<std::string>{"Sparkplug", "Édge2"}));
  EXPECT_EQ(filter_rows(rows, "").size(), rows.size());
}

TEST_F(Explorer, ChildrenMatchPairCellsAndNotation) {
  add(profile("e2e"));
  Frame frame(now);
  EXPECT_FALSE(f.front->children_match(entry("e2e"), "session")) << "no session";
  session(sparkplug_session());
  EXPECT_TRUE(f.front->children_match(entry("e2e"), "session"));
  // An empty search matches no child here, whereas the row filter above returns the full list for
  // it.
  EXPECT_FALSE(f.front->children_match(entry("e2e"), ""));
  EXPECT_FALSE(f.front->children_match(entry("e2e"), "nothing"));

  auto rows = m->explorer_rows_of("e2e");
  // The first finding names a group that differs from the session's and still marks device c, so
  // the node and device names decide. The second names no metric and marks the node with an empty
  // text.
  add_pair_cells(rows, {{"e2e", "spBv1.0/Other/DDATA/edge1/c", "t", "d", "temp"}, {"e2e", "spBv1.0/G/NDATA/edge1", "t", "d", std::nullopt},
                        {"other", "spBv1.0/G/DDATA/edge1/b", "t", "d", "x"}},
                 "e2e");
  EXPECT_EQ(rows[3].cells.back(), (RowCell{RowCell::Kind::mismatch, "", MQ_GLYPH("equal-not")}));
  EXPECT_EQ(rows[4].cells.size(), 0u) << "b's finding belongs to another connection";
  EXPECT_EQ(rows[6].cells.back(), (RowCell{RowCell::Kind::mismatch, "temp", MQ_GLYPH("equal-not")}));

  EXPECT_EQ(f.front->notation_choice()->current, "decoded");
  // The id is compared exactly: "Hex" is not known and leaves the choice as it was.
  f.front->set_notation("Hex");
  EXPECT_EQ(f.front->notation_choice()->current, "decoded");
  f.front->set_notation("hex");
  EXPECT_EQ(f.front->notation_choice()->current, "hex");
  EXPECT_EQ(f.front->notation_choice()->title, "Payload view");
}

}  // namespace

namespace {

TEST_F(Explorer, CertificateRowsAndTheClientCertificateCache) {
  const auto cert = f.dir / "client.pem";
  // A real certificate is made with openssl, as the module reads the file named in the profile.
  auto made = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                      "-keyout", (f.dir / "client.key").string(), "-out", cert.string(), "-days", "5", "-subj",
                                      "/CN=korvel-client"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  auto mutual = profile("mutual", "mqtts://127.0.0.1:8884");
  mutual.identity = Certificate{cert.string(), (f.dir / "client.key").string()};
  add(profile("plain"));
  add(profile("tls", "mqtts://127.0.0.1:8883"));
  add(mutual);
  // The two other profiles have no client certificate, and no broker certificate is known before a
  // session exists, so one row remains.
  EXPECT_TRUE(m->certificate_rows().size() == 1u && m->certificate_rows()[0].client) << "a client certificate shows unconnected";

  auto s = connected("tls");
  s.tls = true;
  s.tls_summary = mqtt::engine::TlsSummary{};
  s.tls_summary->version = "TLS 1.3";
  // The broker sends a chain of three, but the table shows its first certificate, the broker's
  // own.
  for (const auto* cn : {"CN=localhost", "CN=intermediate", "CN=root"}) {
    mqtt::engine::CertificateInfo c;
    c.subject = cn;
    c.not_after_ms = now + 10 * day;
    s.tls_summary->peer_certificates.push_back(c);
  }
  session(s);
  auto t = connected("mutual");
  t.tls = true;
  // Both sessions share the same broker chain, so the rows differ by connection and by the client
  // certificate.
  t.tls_summary = s.tls_summary;
  session(t);
  const auto rows = m->certificate_rows();
  // Rows follow the profiles: the broker's for "tls", then the broker's and the client's for
  // "mutual". The profile "plain" has none.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].connection, "tls");
  EXPECT_EQ(rows[0].certificate.subject, "CN=localhost");
  EXPECT_EQ(rows[1].connection, "mutual");
  EXPECT_FALSE(rows[1].client);
  EXPECT_TRUE(rows[2].client);
  EXPECT_EQ(rows[2].certificate.subject, "CN=korvel-client");
  // Openssl dates the certificate by the real clock, so the current time is worked back from its
  // end: five days before the end must read 5 days left.
  EXPECT_EQ(cert_validity_text(rows[2].certificate.not_after_ms, rows[2].certificate.not_after_ms - 5 * day, true), "client \xC2\xB7 5 days left");

  auto e = entry("mutual");
  EXPECT_EQ(f.front->status_cells(&e, {}).connection, "MQTT 5 \xC2\xB7 mutual TLS 1.3");
  // The file changes under the same path: the summary stays; a new path is read afresh.
  std::filesystem::remove(cert);
  // The file is gone by now, so the one certificate must come from what was read before.
  EXPECT_EQ(m->client_certificate(m->profiles()[2]).size(), 1u);
  // A changed path must not return the summary of the old file. This one does not exist, so the
  // list is empty.
  m->profiles()[2].identity = Certificate{(f.dir / "renewed.pem").string(), ""};
  EXPECT_TRUE(m->client_certificate(m->profiles()[2]).empty());
}

}  // namespace

namespace {

// The three parts of a browse row that describe the shape of the tree, without counts and
// pointers, so a whole tree can be compared with a short list.
struct BrowseRowText {
  std::string level;
  std::uint32_t depth;
  bool open;
  friend bool operator==(const BrowseRowText&, const BrowseRowText&) = default;
};
// Lets a failed comparison print a row as text; for example an open branch at the top reads a@0+.
std::ostream& operator<<(std::ostream& os, const BrowseRowText& r) { return os << r.level << "@" << r.depth << (r.open ? "+" : ""); }

std::vector<BrowseRowText> shape(const std::vector<BrowseRow>& rows) {
  std::vector<BrowseRowText> out;
  for (const auto& r : rows) out.push_back({r.level, r.depth, r.open});
  return out;
}

// The payloads are C strings, so they end at the first zero byte; bytes of that kind need another
// way in.
MqttSessionRecord with_topics(std::initializer_list<std::pair<const char*, const char*>> topics) {
  MqttSessionRecord s = connected("e2e");
  for (const auto& [name, payload] : topics) s.topics.emplace(name, topic_with(name, payload));
  return s;
}

TEST(Browse, TreeOrderCountsAndDefaultOpenRules) {
  // The topic with five levels is there for the depth rule, and the $SYS topic for the order: a
  // dollar sign would sort before the letters, yet the broker's topics must come last.
  auto s = with_topics({{"line1/a", "1"}, {"line1/b", "2"}, {"$SYS/broker/uptime", "5"}, {"a/b/c/d/e", "x"}});
  for (int i = 0; i < 100; ++i) s.topics.emplace(fmt::format("bench/storm/{}", i), mqtt::engine::TopicEntry{});
  BrowseState state;
  auto rows = browse_rows(s, "e2e", "", state, std::nullopt);
  // Branches start open down to depth 2 and closed at depth 3. The storm branch with its 100
  // topics and $SYS are closed from the start, although they are higher up.
  EXPECT_EQ(shape(rows), (std::vector<BrowseRowText>{{"a", 0, true}, {"b", 1, true}, {"c", 2, true}, {"d", 3, false},
                                                     {"bench", 0, true}, {"storm", 1, false}, {"line1", 0, true},
                                                     {"a", 1, false}, {"b", 1, false}, {"$SYS", 0, false}}));
  // Index 6 is line1 with its two topics, and index 5 is the storm branch.
  EXPECT_EQ(rows[6].badges[0].text, "2");
  EXPECT_EQ(rows[5].badges[0].text, "100");
  // The toggle records the user's choice in the state, and the rows have to be built again to show
  // it.
  toggle_branch(state, rows[5]);
  rows = browse_rows(s, "e2e", "", state, std::nullopt);
  EXPECT_TRUE(rows[5].open) << "opened by the user, it stays open";
  // The stored choice includes the connection id, so the same branch under another id keeps its
  // default.
  EXPECT_FALSE(browse_rows(s, "other", "", state, std::nullopt)[5].open) << "per connection";
  toggle_branch(state, rows[0]);
  EXPECT_FALSE(browse_rows(s, "e2e", "", state, std::nullopt)[0].open);

  // A filter opens every ancestor of a match, whatever was collapsed.
  auto t = with_topics({{"site/room-TEMP-1", "1"}, {"site/other", "2"}});
  // The key is the connection id, a colon and the path. The filter must overrule this without the
  // user having to expand the branch.
  state.collapsed.insert("e2e:site");
  EXPECT_EQ(shape(browse_rows(t, "e2e", "temp", state, std::nullopt)),
            (std::vector<BrowseRowText>{{"site", 0, true}, {"room-TEMP-1", 1, false}}));
  EXPECT_TRUE(browse_rows(t, "e2e", "nothing", state, std::nullopt).empty());

  // A topic that is also a parent is a branch with its topic record.
  auto u = with_topics({{"a/b", "1"}, {"a/b/c", "2"}});
  // The last argument is the topic selected elsewhere; its row is marked here. The state is empty,
  // so the default rules apply.
  rows = browse_rows(u, "e2e", "", {}, "a/b/c");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].branch);
  ASSERT_TRUE(rows[1].topic);
  EXPECT_EQ(rows[1].topic->name, "a/b");
  EXPECT_TRUE(rows[2].selected);
}

// The Topics filter, the Browse filter and a recording's series filter fold case alike.
TEST(CaselessFilters, EveryFilterFindsTheSameRowsWhateverTheCase) {
  struct Case {
    const char* query;
    std::vector<std::string> found;
  };
  // The sharp s folds to ss, so "strasse" finds it in both cases, and the two forms of the umlaut
  // fold to one. The literals are split after 9F because the following letter e is also a hex
  // digit and would be read as part of the escape.
  const std::vector<Case> cases = {{"\xC3\x96l", {"site/\xC3\x96l-Pumpe"}},
                                   {"\xC3\xB6l", {"site/\xC3\x96l-Pumpe"}},
                                   {"\xC3\x96L", {"site/\xC3\x96l-Pumpe"}},
                                   {"strasse", {"site/Stra\xC3\x9F" "e 3"}},
                                   {"STRASSE", {"site/Stra\xC3\x9F" "e 3"}}};
  const std::vector<std::string> topics = {"site/\xC3\x96l-Pumpe", "site/Stra\xC3\x9F" "e 3", "site/other"};
  MqttSessionRecord s = connected("e2e");
  std::vector<mqtt::engine::MqttValueSeries> series;
  for (const auto& t : topics) {
    s.topics.emplace(t, topic_with(t.c_str(), "1"));
    mqtt::engine::MqttValueSeries v;
    v.topic = t;
    series.push_back(v);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> by_topics;
    const TopicFilter filter = topic_filter(c.query);
    for (const auto& t : topics)
      if (filter_passes(filter, t)) by_topics.push_back(t);
    EXPECT_EQ(by_topics, c.found) << "the Topics filter";

    // The Browse function expects a query that is already folded, while the two other filters take
    // it as typed. Leaving the fold out here would fail the queries with capitals.
    std::vector<std::string> by_browse;
    // The branch "site" is also in the result as the ancestor of a match; it has no topic record
    // and is skipped.
    for (const auto& r : browse_rows(s, "e2e", korv::fold_case(c.query), {}, std::nullopt))
      if (r.topic) by_browse.push_back(r.topic->name);
    EXPECT_EQ(by_browse, c.found) << "the Browse filter";

    std::vector<std::string> by_series;
    for (const auto& [i, v] : filtered_series(series, c.query)) by_series.push_back(v->topic);
    EXPECT_EQ(by_series, c.found) << "a recording's series filter";
  }
}

TEST(Browse, PreviewsAndPins) {
  // Each topic stands for one rule of the preview. The object with ts shows that a time member is
  // passed over for the next one, and the NDEATH topic has an empty payload, so its text must come
  // from the topic.
  auto s = with_topics({{"j", R"({"ts": 5, "temp": 21.5})"},
                        {"arr", "[1,2]"},
                        {"t", "abcdefghijklmnopqrstuvwxy"},
                        {"long", R"({"status": "running-normally-now"})"},
                        {"bin", "\xFF\x01"},
                        {"spBv1.0/G/NDEATH/edge1", ""},
                        {"written", R"({"flow": 21.50})"},
                        {"exp", R"({"rate": 1e-7})"},
                        {"whole", R"({"level": 1.0})"},
                        {"twice", R"({"mode": "auto", "mode": "manual"})"}});
  auto preview = [&](const char* topic) { return topic_preview(s, s.topics.at(topic)); };
  EXPECT_EQ(preview("j"), "temp 21.5");
  // A member's value reads as the inspector's JSON rows show it: the number as written.
  EXPECT_EQ(preview("written"), "flow 21.50");
  EXPECT_EQ(preview("exp"), "rate 1e-7");
  EXPECT_EQ(preview("whole"), "level 1.0");
  EXPECT_EQ(preview("twice"), "mode auto") << "the first of a repeated key";
  // An array has no named member to show, so it gives no preview.
  EXPECT_EQ(preview("arr"), "");
  // Plain text is cut after 14 characters without a mark, while a member's value, as in the next
  // check, is cut with an ellipsis.
  EXPECT_EQ(preview("t"), "abcdefghijklmn");
  EXPECT_EQ(preview("long"), "status running-\xE2\x80\xA6");
  // The first byte cannot occur in UTF-8, so the payload is not shown as text.
  EXPECT_EQ(preview("bin"), "");
  EXPECT_EQ(preview("spBv1.0/G/NDEATH/edge1"), "NDEATH");

  auto& cmd = s.topics.at("j");
  // Retained alone would give the plain pin. Together with the command mark the pin badge carries
  // the alert flag.
  cmd.retained_present = true;
  cmd.retained_command = true;
  cmd.messages = 1234;
  // The letter j occurs in one topic name alone, so the filter leaves a single row. Its badges are
  // the pin, the preview and the count with a thousands separator.
  const auto rows = browse_rows(s, "e2e", "j", {}, std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].badges, (std::vector<BrowseBadge>{{BrowseBadge::Kind::pin, "", true},
                                                      {BrowseBadge::Kind::pin_text, "temp 21.5", false},
                                                      {BrowseBadge::Kind::text, "1,234", false}}));
}

TEST(Browse, TopicMenus) {
  mqtt::engine::TopicEntry plain;
  auto labels = [](const std::vector<TopicMenuEntry>& entries) {
    std::vector<std::string> out;
    // A separator is an entry with an empty label here, unlike the connection menu, where it has
    // no click handler.
    for (const auto& e : entries) out.push_back(e.label.empty() ? "---" : e.label);
    return out;
  };
  const std::vector<std::string> base = {"Open topic", "Packets on this topic", "Copy topic", "Add tag\xE2\x80\xA6"};
  // Three ways to get the short menu: the flag that holds back publishing on an ordinary topic, a
  // Sparkplug data topic, and a Sparkplug STATE topic.
  EXPECT_EQ(labels(topic_menu_entries("site/line1/temp", "e2e", true, plain)), base);
  EXPECT_EQ(labels(topic_menu_entries("spBv1.0/Bench/DDATA/bench-edge/pump-1", "e2e", false, plain)), base);
  EXPECT_EQ(labels(topic_menu_entries("spBv1.0/STATE/scada", "e2e", false, plain)), base);
  mqtt::engine::TopicEntry retained;
  // With a retained message and the flag off, an ordinary topic gains a second group for
  // publishing and clearing.
  retained.retained_present = true;
  const auto entries = topic_menu_entries("site/line1/temp", "e2e", false, retained);
  EXPECT_EQ(labels(entries), (std::vector<std::string>{"Open topic", "Packets on this topic", "Copy topic", "Add tag\xE2\x80\xA6",
                                                        "---", "Publish to this topic\xE2\x80\xA6", "Clear retained\xE2\x80\xA6"}));
  EXPECT_TRUE(entries[2].copy);
  EXPECT_TRUE(entries.back().danger);
  // Clearing does not act at once: it opens the publish dialog with the topic filled in and the
  // clear option set, so the user still confirms it.
  const auto& clear = std::get<ui_request::OpenPublishDialog>(*entries.back().request).publish;
  EXPECT_TRUE(clear.clear_retained);
  EXPECT_EQ(clear.topic, "site/line1/temp");
  const auto& packets = std::get<ui_request::OpenPage>(*entries[1].request);
  EXPECT_EQ(packets.page, PageKind::packets);
  // The packets page opens already filtered to this topic.
  EXPECT_EQ(packets.preset, (PagePreset{PageKind::packets, "site/line1/temp"}));
}

}  // namespace
