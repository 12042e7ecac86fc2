// The rebirth dialog: its NCMD, the enabling rule, the outcome lines over synthetic session
// records and clocks, and a headless frame of its title and rows.
#include <gtest/gtest.h>

#include "dialogs/rebirth/rebirth.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "dialogs_fixture.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::MqttSessionRecord;
using mqtt::engine::OutcomeKind;

// Birth times, read-backs and the current time are all given as offsets from this instant, so each
// limit can be tested to the millisecond.
constexpr std::int64_t t0 = 1'772'355'907'000;

// The id and the name differ on purpose of use: the command carries the id's value as its
// connection, the toast shows the name.
MqttProfile profile(SafetyLevel safety = SafetyLevel::bench) {
  MqttProfile p;
  p.id = "plant";
  p.name = "Plant broker";
  p.url = "mqtt://127.0.0.1:1883";
  p.safety = safety;
  return p;
}

// The arguments are the connection, the group and the edge node. The first two differ in case, so
// a mix-up would show in the topic and in the command.
RebirthDialogState state() { return rebirth_dialog_state("plant", "Plant", "gw-1"); }

// The node is stored under its group and edge node name, the same pair that state() gives, or the
// dialog would not find it. bdSeq 3 and the 14 metrics come back in the expected NBIRTH line.
MqttSessionRecord session_with_node(bool online = true) {
  MqttSessionRecord s;
  s.conn = "plant";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  mqtt::engine::SparkplugEdgeNode node;
  node.group = "Plant";
  node.edge_node = "gw-1";
  node.online = online;
  // The time of death is what marks a node as dead; being offline alone is not enough, as the last
  // test shows.
  if (!online) node.died_ms = 1'699'999'999'000;  // its NDEATH
  node.bd_seq = 3;
  node.metrics.resize(14);
  s.sparkplug.nodes[{"Plant", "gw-1"}] = node;
  return s;
}

// Adds the row the engine makes once it has taken the command. Its id must equal the ticket in
// SentMessage for the outcome to find it.
void track(MqttSessionRecord& s, std::uint64_t ticket) {
  mqtt::engine::PublishRow row;
  row.row_id = ticket;
  row.outcome.kind = OutcomeKind::Sent;
  s.publish_rows.push_back(row);
}

std::vector<std::string> texts(const OutcomeLines& o) {
  std::vector<std::string> out;
  for (const auto& l : o.lines) out.push_back(l.text);
  return out;
}

// at() throws when the node is missing, where operator[] would quietly create an empty one.
mqtt::engine::SparkplugEdgeNode& node(MqttSessionRecord& s) { return s.sparkplug.nodes.at({"Plant", "gw-1"}); }

TEST(RebirthPacket, TopicAndPayload) {
  const RebirthDialogState s = state();
  EXPECT_EQ(rebirth_topic(s), "spBv1.0/Plant/NCMD/gw-1");
  const RebirthPacket packet = rebirth_packet(s, profile(), t0);
  ASSERT_FALSE(packet.bytes.empty());
  EXPECT_EQ(packet.bytes.front(), 0x30) << "QoS 0, no RETAIN, no DUP";
  EXPECT_FALSE(packet.fields.empty());
  // The bytes are decoded again, so the checks below hold for what goes over the wire and not just
  // for the fields shown in the dialog.
  const auto decoded = mqtt::decode_packet_any_level(packet.bytes);
  ASSERT_TRUE(decoded);
  const auto& publish = std::get<mqtt::Publish>(decoded->packet);
  EXPECT_EQ(publish.topic, "spBv1.0/Plant/NCMD/gw-1");
  const auto payload = mqtt::sparkplug::read_sparkplug_payload(publish.payload);
  ASSERT_TRUE(payload);
  ASSERT_EQ(payload->metrics.size(), 1u);
  EXPECT_EQ(payload->metrics[0].name, "Node Control/Rebirth");
  // 11 is Sparkplug's datatype for a Boolean, and it has to agree with the true value checked
  // next.
  EXPECT_EQ(payload->metrics[0].datatype, 11u);
  EXPECT_EQ(payload->metrics[0].value, mqtt::sparkplug::MetricValue::of_bool(true));
  EXPECT_EQ(payload->timestamp, payload->metrics[0].timestamp);
  EXPECT_FALSE(payload->seq);

  auto session = session_with_node();
  EXPECT_EQ(rebirth_then_text(s, &session),
            "gw-1 publishes NBIRTH with seq 0 and the same bdSeq 3, then a DBIRTH per device it can reach");
  // Without a session there is no node to read bdSeq from, so a question mark takes its place and
  // the sentence stays whole.
  EXPECT_EQ(rebirth_then_text(s, nullptr),
            "gw-1 publishes NBIRTH with seq 0 and the same bdSeq ?, then a DBIRTH per device it can reach");
}

TEST(RebirthEnabling, SessionStateAndTheLivePlantConfirmation) {
  auto session = session_with_node();
  struct Case {
    SafetyLevel safety;
    std::string typed;
    bool enabled;
  } cases[] = {
      {SafetyLevel::bench, "", true},          {SafetyLevel::live, "gw-1", true}, {SafetyLevel::live, "gw-1 ", false},
      {SafetyLevel::live, "GW-1", false},      {SafetyLevel::live, "", false},    {SafetyLevel::read_only, "gw-1", false},
  };
  // A live plant needs the edge node's name typed exactly, blanks and case included. A bench needs
  // nothing typed, and read-only refuses even the right name.
  for (const auto& c : cases) {
    auto s = state();
    s.confirm_text = c.typed;
    EXPECT_EQ(rebirth_enabled(s, profile(c.safety), &session), c.enabled) << "'" << c.typed << "'";
  }
  auto s = state();
  EXPECT_FALSE(rebirth_enabled(s, profile(), nullptr));
  session.phase.tag = mqtt::engine::PhaseTag::Failed;
  EXPECT_FALSE(rebirth_enabled(s, profile(), &session));
  // The phase goes back to Connected, so that the sent mark is the one reason left for the refusal
  // below.
  session.phase.tag = mqtt::engine::PhaseTag::Connected;
  s.sent = SentMessage{1, t0};
  EXPECT_FALSE(rebirth_enabled(s, profile(), &session));
}

TEST(RebirthOutcome, TheLinesThatFollowTheCommand) {
  auto s = state();
  s.sent = SentMessage{5, t0};
  auto session = session_with_node();
  // Births are compared with the time of sending. Without that, this one from 50 s before would
  // pass as the answer.
  node(session).born_ms = t0 - 50'000;  // an older birth does not count

  // No row has ticket 5 yet, so the line says only that the command is on its way.
  OutcomeLines o = rebirth_outcome(s, session, t0 + 10);
  EXPECT_EQ(texts(o), std::vector<std::string>{"NCMD Node Control/Rebirth\u2026"});
  EXPECT_FALSE(o.settled);

  track(session, 5);
  // The wait for an NBIRTH includes 4,000 ms itself; one millisecond later the silence becomes an
  // alert and the outcome settles.
  o = rebirth_outcome(s, session, t0 + 4'000);
  EXPECT_EQ(texts(o), std::vector<std::string>{"NCMD sent \u00b7 QoS 0, so MQTT acknowledges nothing"});
  EXPECT_FALSE(o.settled) << "4,000 ms: still waiting for the NBIRTH";
  o = rebirth_outcome(s, session, t0 + 4'001);
  EXPECT_EQ(texts(o).at(1), "No NBIRTH: the edge node did not answer");
  EXPECT_EQ(o.lines.at(1).kind, CheckKind::alert);
  EXPECT_TRUE(o.settled);

  session.publish_rows.back().read_back = mqtt::engine::ReadBack{};
  session.publish_rows.back().read_back->time_ms = t0 + 12;
  // This birth is 120 ms after the command, so it counts, and the alert line gives way to the
  // NBIRTH line.
  node(session).born_ms = t0 + 120;
  o = rebirth_outcome(s, session, t0 + 200);
  EXPECT_EQ(texts(o), (std::vector<std::string>{"NCMD sent \u00b7 QoS 0, so MQTT acknowledges nothing; seen again 12 ms later",
                                                "NBIRTH seq 0 \u00b7 bdSeq 3 \u00b7 14 metrics, 120 ms after the command"}));
  EXPECT_FALSE(o.settled);
  // The wait for the devices runs from the NBIRTH, not from the command: 120 + 800 is still inside
  // it, 120 + 801 is past it.
  EXPECT_FALSE(rebirth_outcome(s, session, t0 + 120 + 800).settled);
  EXPECT_TRUE(rebirth_outcome(s, session, t0 + 120 + 801).settled) << "no devices: settled 801 ms after the NBIRTH";

  // pump was born after the command and is counted. tank's birth is 1 ms before it and belongs to
  // an earlier round, so tank is missing once the wait is over.
  node(session).devices["pump"].born_ms = t0 + 800;
  node(session).devices["tank"].born_ms = t0 - 1;
  o = rebirth_outcome(s, session, t0 + 120 + 800);
  EXPECT_EQ(texts(o).size(), 3u) << "tank not named before 800 ms have passed";
  EXPECT_FALSE(o.settled);
  o = rebirth_outcome(s, session, t0 + 120 + 801);
  EXPECT_EQ(texts(o).at(2), "DBIRTH \u00d7 1 (pump) \u00b7 names and aliases again");
  EXPECT_EQ(texts(o).at(3), "tank sent no DBIRTH: the edge node still cannot reach it");
  EXPECT_TRUE(o.settled);

  // With a birth after the command, tank moves from the missing list to the count, and the fourth
  // line disappears.
  node(session).devices["tank"].born_ms = t0 + 801;
  o = rebirth_outcome(s, session, t0 + 2'000);
  EXPECT_EQ(texts(o).at(2), "DBIRTH \u00d7 2 (pump, tank) \u00b7 names and aliases again");
  EXPECT_EQ(texts(o).size(), 3u);
  // A device with no birth time is missing as well. operator[] on the next line adds valve in that
  // state, and two names change the ending from "it" to "them".
  node(session).devices["tank"].born_ms.reset();
  node(session).devices["valve"];
  EXPECT_EQ(texts(rebirth_outcome(s, session, t0 + 2'000)).at(3),
            "tank, valve sent no DBIRTH: the edge node still cannot reach them");

  // With the node gone there is no birth to look for, and a separate limit applies: not settled at
  // 3,000 ms, settled at 3,001.
  session.sparkplug.nodes.clear();
  EXPECT_FALSE(rebirth_outcome(s, session, t0 + 3'000).settled);
  o = rebirth_outcome(s, session, t0 + 3'001);
  EXPECT_EQ(o.lines.size(), 1u) << "the node is gone: the first line only";
  EXPECT_TRUE(o.settled);

  // A command that was not sent can get no answer, so this settles after 1 ms, without any of the
  // waits above.
  session.publish_rows.back().outcome = {OutcomeKind::Failed, 0, "line-a is not connected"};
  o = rebirth_outcome(s, session, t0 + 1);
  EXPECT_EQ(texts(o), std::vector<std::string>{"Not sent: line-a is not connected"});
  EXPECT_TRUE(o.settled);
}

TEST(RebirthSend, CommandAndToast) {
  auto s = state();
  // The state is marked as sent in the same call that returns the command, and request 9 is in
  // both, so the outcome can later find its row.
  const RebirthDialogOutput out = rebirth_send(s, profile(), t0, 9);
  // Comparing the optional with a plain value also fails when it is empty, so no separate check is
  // needed.
  EXPECT_EQ(s.sent, (SentMessage{9, t0}));
  const auto& c = std::get<mqtt::engine::cmd::Rebirth>(*out.command);
  EXPECT_EQ(c.conn, "plant");
  EXPECT_EQ(c.group, "Plant");
  EXPECT_EQ(c.node, "gw-1");
  EXPECT_EQ(c.request, 9u);
  EXPECT_EQ(*out.toast, (DialogToast{"Rebirth asked of gw-1", "Plant broker \u00b7 NCMD Node Control/Rebirth"}));
}

TEST(RebirthFrames, TitleRowsAndTheDeadNode) {
  vantry::HeadlessUi ui{{1440, 1200}};
  auto s = state();
  // A dead node brings up the warning but does not take away the Send NCMD button, which is among
  // the texts expected below.
  auto session = session_with_node(false);
  RebirthDialogOutput out;
  for (int i = 0; i < 3; ++i) ui.frame([&] { out = rebirth_dialog(s, profile(SafetyLevel::live), &session, t0, 1); });
  for (const char* text : {"Ask gw-1 for a rebirth?", "spBv1.0/Plant/NCMD/gw-1", "Topic", "Metric", "Delivery", "Then",
                           "QoS 0 \u00b7 RETAIN 0 \u00b7 no seq (commands carry none)", "gw-1 is dead:", "nobody will answer the NCMD.",
                           "Send NCMD", "Cancel", " is a live plant. Type "})
    EXPECT_TRUE(mqtt_ui_test::painted_holding(text)) << text;
  // Nothing was clicked, so drawing the dialog must not issue a command by itself.
  EXPECT_FALSE(out.command);
}

TEST(RebirthFrames, ANodeWhoseBirthWasNotSeenIsNotCalledDead) {
  vantry::HeadlessUi ui{{1440, 1200}};
  auto s = state();
  // The node is made online first, so that no time of death is set, and is switched offline below.
  // Offline without a death is the state that must not be called dead.
  auto session = session_with_node(true);
  auto& node = session.sparkplug.nodes.begin()->second;
  node.online = false;  // only its data came in: the session subscribed after its NBIRTH
  node.bd_seq.reset();
  RebirthDialogOutput out;
  for (int i = 0; i < 3; ++i) ui.frame([&] { out = rebirth_dialog(s, profile(), &session, t0, 1); });
  EXPECT_TRUE(mqtt_ui_test::painted_holding("gw-1: no birth seen yet;"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("the NCMD asks it to publish one."));
  EXPECT_FALSE(mqtt_ui_test::painted_holding("is dead"));
  EXPECT_FALSE(mqtt_ui_test::painted_holding("nobody will answer"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Send NCMD"));
}

}  // namespace
}  // namespace mqtt::ui
