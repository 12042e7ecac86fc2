// The publish dialog: the topic rules, the payload and preview lines, the size check, the
// enabling rule, the outcome lines over tracked messages and clocks, and headless frames.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "dialogs/publish/publish.hpp"
#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "dialogs_fixture.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::MqttSessionRecord;
using mqtt::engine::OutcomeKind;
using mqtt::engine::PublishRow;
using mqtt::engine::SubscriptionRow;

// Tests pass this time in and add offsets to it, so the expected delays and clock texts are exact:
// t0 + 12 reads 09:05:07.012.
constexpr std::int64_t t0 = 1'772'355'907'000;  // 09:05:07.000 UTC

// The default level asks for no typed confirmation; tests of the live and read-only rules pass
// their own level.
MqttProfile profile(SafetyLevel safety = SafetyLevel::bench) {
  MqttProfile p;
  p.id = "line-a";
  p.name = "Line A";
  p.color = "#C9912C";
  p.url = "mqtt://127.0.0.1:1883";
  p.safety = safety;
  return p;
}

// The connection name equals the profile's id and the one in state(), so the three describe one
// connection.
MqttSessionRecord connected() {
  MqttSessionRecord s;
  s.conn = "line-a";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  return s;
}

// An empty id stands for a subscription made without an identifier; the dialog then names it by
// its filter alone.
SubscriptionRow sub(std::optional<std::uint32_t> id, std::string filter, bool no_local = false) {
  SubscriptionRow r;
  r.identifier = id;
  r.filter = std::move(filter);
  r.options.no_local = no_local;
  return r;
}

// The QoS stays at its default, which the toast and the preview frames below show to be 1. The
// default payload is 4 bytes long, the length that row() also gives.
PublishDialogState state(std::string topic, std::string payload = "21.5") {
  PublishDialogState s;
  s.connection = "line-a";
  s.topic = std::move(topic);
  s.payload = std::move(payload);
  return s;
}

TEST(PublishTopic, TheRulesInTheirOrder) {
  struct Case {
    std::string topic;
    std::optional<std::string> problem;
  } cases[] = {
      {"   ", "The topic is empty"},
      {"", "The topic is empty"},
      {"$SYS/#", "Wildcards + and # are for subscriptions, not for a topic name"},
      {"a/+/b", "Wildcards + and # are for subscriptions, not for a topic name"},
      {"$SYS/broker", "Topics starting with $ belong to the broker"},
      {std::string(65'536, 'a'), "a topic is at most 65,535 bytes"},
      {std::string("a\0b", 3), "a topic cannot contain U+0000"},
      {" leading/space", std::nullopt},
      {"plant/line/cmd", std::nullopt},
  };
  // "$SYS/#" breaks two rules and must report the wildcard, which fixes their order. A topic of
  // blanks counts as empty, while a leading blank before other text is kept. 65,536 bytes is one
  // over the limit. substr keeps that long topic out of the failure message.
  for (const auto& c : cases) EXPECT_EQ(publish_topic_problem(c.topic), c.problem) << c.topic.substr(0, 20);
  // No session is needed to prepare a message: a null one just gives no broker limits to compare
  // with.
  const PublishPrepared p = prepare_publish(state(" leading/space"), profile(), nullptr, t0);
  EXPECT_EQ(p.outgoing.topic, " leading/space") << "published as typed";
}

TEST(PublishPayload, KindLineAndPreview) {
  struct Case {
    std::string payload;
    const char* line;
  } cases[] = {
      {"[1,2]", "5 bytes \u00b7 JSON"},
      {"[1,2", "4 bytes \u00b7 UTF-8 text"},
      {"", "0 bytes \u00b7 UTF-8 text"},
      {"{\"a\":1} trailing", "16 bytes \u00b7 UTF-8 text"},
      {std::string("\xff\x01", 2), "2 bytes \u00b7 binary"},
  };
  // JSON is tried on the whole payload, so an unclosed "[1,2" and an object with trailing text
  // both fall back to UTF-8 text. Bytes that are not UTF-8 are called binary. An empty payload
  // counts as text, not JSON.
  for (const auto& c : cases) {
    const PublishPrepared p = prepare_publish(state("bench/a", c.payload), profile(), nullptr, t0);
    EXPECT_EQ(payload_kind_line(p.payload, p.payload_json), c.line) << c.payload;
  }

  auto s = state("bench/a");
  s.qos = 0;
  PublishPrepared p = prepare_publish(s, profile(), nullptr, t0);
  // The high half of the first byte is the PUBLISH type, 3. In the low half, RETAIN is bit 0 and
  // the QoS takes bits 1 and 2, so QoS 0 without RETAIN gives 0x30.
  EXPECT_EQ(p.packet.front(), 0x30);
  EXPECT_EQ(preview_line(p, 0), fmt::format("  {} bytes \u00b7 flags 0x30", p.packet.size()));
  s.retain = true;
  p = prepare_publish(s, profile(), nullptr, t0);
  // RETAIN adds 1 to the byte, and QoS 0 still has no packet id to mention.
  EXPECT_EQ(preview_line(p, 0), fmt::format("  {} bytes \u00b7 flags 0x31", p.packet.size()));
  s.qos = 1;
  p = prepare_publish(s, profile(), nullptr, t0);
  // QoS 1 adds 2 to the retained 0x31, giving 0x33. The packet id is described in words because
  // the session assigns it at the send, after this preview.
  EXPECT_EQ(preview_line(p, 1), fmt::format("  {} bytes \u00b7 packet id: the session's next \u00b7 flags 0x33", p.packet.size()));
  s.qos = 9;
  EXPECT_EQ(prepare_publish(s, profile(), nullptr, t0).outgoing.qos, 0) << "an unknown QoS goes out as 0";

  // Both the JSON payload and the expiry below would give properties under MQTT 5, so the empty
  // lists prove that the version removes them, from the preview and from the outgoing message
  // alike.
  auto v311 = profile();
  v311.version = mqtt::MqttVersion::V311;
  s = state("bench/a", "{\"a\":1}");
  s.expiry_text = "60";
  p = prepare_publish(s, v311, nullptr, t0);
  EXPECT_TRUE(p.properties.empty());
  EXPECT_TRUE(p.outgoing.props.empty()) << "MQTT 3.1.1 sends no properties";
}

TEST(PublishPayload, TheBrokersMaximumPacketSize) {
  auto session = connected();
  // The limits are read from the properties of the CONNACK, so the session needs one before they
  // can be set.
  session.connack = mqtt::engine::ConnackInfo{};
  session.connack->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::MaximumPacketSize, 1024));
  session.connack->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::MaximumQos, 1));
  // 1,980 payload bytes exceed the limit of 1,024 before the topic and header are even counted.
  auto s = state("bench/a", std::string(1'980, 'x'));
  PublishPrepared p = prepare_publish(s, profile(), &session, t0);
  EXPECT_GT(p.packet.size(), 1'024u);
  // over_limit holds the broker's limit, not the excess, and is empty when the packet fits; the
  // assertion guards the dereference below.
  ASSERT_TRUE(p.over_limit);
  EXPECT_EQ(*p.over_limit, 1024u);
  EXPECT_EQ(p.max_qos, 1);
  EXPECT_FALSE(publish_enabled(s, p, profile(), &session));
  s.payload = "small";
  // The size check belongs to the prepared message, so an edit of the payload counts after
  // preparing again; the old p would still be over the limit.
  p = prepare_publish(s, profile(), &session, t0);
  EXPECT_FALSE(p.over_limit);
  EXPECT_TRUE(publish_enabled(s, p, profile(), &session));
  // max_qos reports the broker's 1 but does not change what is sent: the chosen 2 stays in the
  // outgoing message.
  s.qos = 2;
  EXPECT_EQ(prepare_publish(s, profile(), &session, t0).outgoing.qos, 2) << "a QoS above the broker's is not lowered";
}

TEST(PublishEnabling, LivePlantConfirmationIsExact) {
  const auto session = connected();
  struct Case {
    std::string topic;
    std::string typed;
    bool enabled;
  } cases[] = {
      {"plant/line/cmd", "cmd", true},     {"plant/line/cmd", "cmd ", false}, {"plant/line/cmd", "CMD", false},
      {"plant/line/cmd", "", false},       {"plant/line/", "", false},        {"plant/line/", "plant/line/", true},
      {"single", "single", true},
  };
  // The text to type is the topic's last level, compared exactly, blanks and case included.
  // "plant/line/" ends in an empty level, which would make an empty field a confirmation, so there
  // the whole topic must be typed.
  for (const auto& c : cases) {
    auto s = state(c.topic);
    s.confirm_text = c.typed;
    const PublishPrepared p = prepare_publish(s, profile(SafetyLevel::live), &session, t0);
    EXPECT_EQ(publish_enabled(s, p, profile(SafetyLevel::live), &session), c.enabled) << c.topic << " typed '" << c.typed << "'";
  }
  EXPECT_EQ(prepare_publish(state("plant/line/"), profile(), nullptr, t0).last_level, "") << "the title keeps the empty level";

  auto s = state("bench/a");
  // One prepared message serves all the checks below: publish_enabled itself looks at the session,
  // the safety level and the sent mark each time.
  const PublishPrepared p = prepare_publish(s, profile(), &session, t0);
  EXPECT_TRUE(publish_enabled(s, p, profile(), &session));
  EXPECT_FALSE(publish_enabled(s, p, profile(), nullptr)) << "no session";
  auto down = connected();
  down.phase.tag = mqtt::engine::PhaseTag::Reconnecting;
  EXPECT_FALSE(publish_enabled(s, p, profile(), &down)) << "not connected";
  EXPECT_FALSE(publish_enabled(s, p, profile(SafetyLevel::read_only), &session)) << "read-only";
  // The sent mark is what stops a second publish of the same dialog, even though everything else
  // still allows one.
  s.sent = SentMessage{1, t0};
  EXPECT_FALSE(publish_enabled(s, p, profile(), &session)) << "already sent";
}

// The ticket becomes the row's id, which publish_outcome matches with the number in SentMessage.
PublishRow row(std::uint64_t ticket, OutcomeKind kind, std::uint8_t qos, std::uint8_t code = 0) {
  PublishRow r;
  r.row_id = ticket;
  r.qos = qos;
  r.outcome.kind = kind;
  r.outcome.code = code;
  r.payload_len = 4;
  return r;
}

std::vector<std::string> texts(const OutcomeLines& o) {
  std::vector<std::string> out;
  for (const auto& l : o.lines) out.push_back(l.text);
  return out;
}

TEST(PublishOutcome, FirstLineByTheTrackedState) {
  struct Case {
    PublishRow row;
    std::string line;
    CheckKind kind;
    bool final;
  };
  // The packet id and the round trip are optional, and the line leaves out each one that is
  // missing. The row is taken by value, so every case gets its own copy.
  auto with = [](PublishRow r, std::optional<std::uint16_t> pid, std::optional<std::uint32_t> rtt) {
    r.packet_id = pid;
    r.round_trip_ms = rtt;
    return r;
  };
  // The reason after "Not sent:" is the engine's text, carried in the outcome and not made up from
  // a code.
  auto failed = row(7, OutcomeKind::Failed, 1);
  failed.outcome.text = "no session for line-a";
  // final says whether the state can still change. QoS 0 ends at Sent because no acknowledgement
  // follows, while Sent at QoS 1 and PubrecReceived at QoS 2 are still under way. Code 0x10 is a
  // success in MQTT 5, hence good; 0x87 is a refusal, hence alert.
  const Case cases[] = {
      {row(7, OutcomeKind::Waiting, 1), "Queued: the broker's Receive Maximum is full", CheckKind::neutral, false},
      {row(7, OutcomeKind::Sent, 0), "QoS 0: the broker sends no acknowledgement; only a read-back proves it arrived",
       CheckKind::neutral, true},
      {with(row(7, OutcomeKind::Sent, 1), 3, std::nullopt), "PUBLISH sent \u00b7 packet id 3, waiting for the acknowledgement\u2026",
       CheckKind::neutral, false},
      {row(7, OutcomeKind::PubrecReceived, 2), "PUBLISH sent, waiting for the acknowledgement\u2026", CheckKind::neutral, false},
      {with(row(7, OutcomeKind::Acknowledged, 2), 4, 9),
       "PUBREC 0x00 \u2192 PUBREL \u2192 PUBCOMP 0x00 Success \u00b7 packet id 4 \u00b7 9 ms", CheckKind::good, true},
      {with(row(7, OutcomeKind::Acknowledged, 1, 0x10), 1, 3),
       "PUBACK 0x10 No matching subscribers \u00b7 packet id 1 \u00b7 3 ms: accepted, but nobody subscribes to it",
       CheckKind::good, true},
      {with(row(7, OutcomeKind::Acknowledged, 1), 2, std::nullopt), "PUBACK 0x00 Success \u00b7 packet id 2", CheckKind::good,
       true},
      {row(7, OutcomeKind::RefusedByBroker, 1, 0x87), "The broker refused it: 0x87 Not authorized", CheckKind::alert, true},
      {failed, "Not sent: no session for line-a", CheckKind::alert, true},
  };
  for (const auto& c : cases) {
    auto session = connected();
    // A failed row with another id comes first, so a lookup that took the first row instead of the
    // matching one would show the wrong line.
    session.publish_rows.push_back(row(6, OutcomeKind::Failed, 1));
    session.publish_rows.push_back(c.row);
    auto s = state("bench/a");
    s.sent = SentMessage{7, t0};
    // At 100 ms even a final state is not settled, which leaves time for a read-back to arrive. At
    // 1,501 ms the final states settle and the pending ones do not.
    const OutcomeLines o = publish_outcome(s, session, t0 + 100);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines[0].text, c.line);
    EXPECT_EQ(o.lines[0].kind, c.kind) << c.line;
    EXPECT_FALSE(o.settled) << "nothing is settled within 1.5 s without a read-back: " << c.line;
    EXPECT_EQ(publish_outcome(s, session, t0 + 1'501).settled, c.final) << c.line;
  }
  auto s = state("bench/a");
  // No row has id 8, so the line falls back to the topic of the dialog, and even 10 s do not
  // settle it.
  s.sent = SentMessage{8, t0};
  const OutcomeLines none = publish_outcome(s, connected(), t0 + 10'000);
  EXPECT_EQ(texts(none), std::vector<std::string>{"PUBLISH bench/a\u2026"});
  EXPECT_FALSE(none.settled) << "a message the engine has not taken never settles";
}

TEST(PublishOutcome, ReadBackAndNotSeenLines) {
  auto s = state("bench/a");
  s.sent = SentMessage{1, t0};
  auto session = connected();
  // Acknowledged is final, so from here on only the clock and the read-back decide when the
  // outcome settles.
  session.publish_rows.push_back(row(1, OutcomeKind::Acknowledged, 1, 0x10));

  // The wait ends strictly after 1,500 ms. Up to then there is just the acknowledgement line and
  // no verdict on a missing read-back.
  EXPECT_EQ(texts(publish_outcome(s, session, t0 + 1'500)).size(), 1u);
  EXPECT_FALSE(publish_outcome(s, session, t0 + 1'500).settled) << "1,500 ms: not yet";
  OutcomeLines o = publish_outcome(s, session, t0 + 1'501);
  EXPECT_TRUE(o.settled) << "1,501 ms: settled";
  EXPECT_EQ(o.lines.at(1).text, "No subscription of this session matches: subscribe to the topic to read it back");

  // "other/#" does not match bench/a; the other two do, and both have No Local. The line names the
  // first of those two, so subscription 4 is blamed and not 3.
  session.subscription_rows = {sub(3, "other/#"), sub(4, "bench/#", true), sub(std::nullopt, "+/a", true)};
  EXPECT_EQ(publish_outcome(s, session, t0 + 1'501).lines.at(1).text,
            "Subscription 4 has No Local: the broker does not send this client its own message back");
  // One matching subscription without No Local is enough to expect the message back, although two
  // with No Local stand before it in the list.
  session.subscription_rows.push_back(sub(5, "bench/a"));
  EXPECT_EQ(publish_outcome(s, session, t0 + 1'501).lines.at(1).text, "Not seen again yet on a matching subscription");

  // The delay is the read-back's time less the time of sending: t0 + 12 gives 12 ms. The 4 bytes
  // are the payload length in the row.
  mqtt::engine::ReadBack back;
  back.time_ms = t0 + 12;
  back.subscription_ids = {5};
  back.identical = true;
  session.publish_rows.back().read_back = back;
  // 20 ms after sending is far inside the 1,500 ms wait, so settled here is due to the read-back
  // alone.
  o = publish_outcome(s, session, t0 + 20);
  EXPECT_EQ(o.lines.at(1).text, "Seen again on subscription 5 bench/a at 09:05:07.012 \u00b7 12 ms \u00b7 4 bytes, identical");
  EXPECT_TRUE(o.settled) << "a read-back settles at once";

  // Without identifiers the subscription has to be found by its filter. That is 4, the first match
  // in the list, even though it has No Local; 5 comes later. A payload that differs also drops the
  // byte count.
  session.publish_rows.back().read_back->subscription_ids = {};
  session.publish_rows.back().read_back->identical = false;
  session.publish_rows.back().read_back->retain = true;
  EXPECT_EQ(publish_outcome(s, session, t0 + 20).lines.at(1).text,
            "Seen again on subscription 4 bench/# at 09:05:07.012 \u00b7 12 ms \u00b7 the payload differs \u00b7 RETAIN 1 (retain "
            "as published)")
      << "no identifier carried: the first matching subscription";
}

TEST(PublishOutcome, TheRetainedLine) {
  const std::string kept = "The broker now keeps this message: every new subscriber gets it until you clear it";
  struct Case {
    PublishRow row;
    bool retain;
    bool shown;
  } cases[] = {
      {row(1, OutcomeKind::Acknowledged, 1), true, true},
      {row(1, OutcomeKind::Sent, 0), true, true},
      {row(1, OutcomeKind::Acknowledged, 1), false, false},
      {row(1, OutcomeKind::RefusedByBroker, 1, 0x87), true, false},
      {row(1, OutcomeKind::Failed, 1), true, false},
      {row(1, OutcomeKind::Sent, 1), true, false},
  };
  // The line needs both the retain switch and a send that is complete without a refusal: an
  // acknowledgement, or Sent at QoS 0. Sent at QoS 1 still waits for its PUBACK, so it promises
  // nothing yet.
  for (const auto& c : cases) {
    auto s = state("bench/a");
    s.retain = c.retain;
    s.sent = SentMessage{1, t0};
    auto session = connected();
    session.publish_rows.push_back(c.row);
    const auto lines = texts(publish_outcome(s, session, t0 + 100));
    EXPECT_EQ(std::find(lines.begin(), lines.end(), kept) != lines.end(), c.shown) << static_cast<int>(c.row.outcome.kind);
  }
  auto s = state("bench/a", "");
  // Retain is on and the row is acknowledged, the very case that shows the line above. Clearing
  // must suppress it, since the broker then keeps nothing.
  s.clear_retained = true;
  s.retain = true;
  s.sent = SentMessage{1, t0};
  auto session = connected();
  session.publish_rows.push_back(row(1, OutcomeKind::Acknowledged, 1));
  session.publish_rows.back().payload_len = 0;
  const auto lines = texts(publish_outcome(s, session, t0 + 100));
  EXPECT_EQ(std::find(lines.begin(), lines.end(), kept), lines.end()) << "clearing never keeps a message";
}

TEST(PublishSend, CommandAndToast) {
  auto s = state("plant/line/cmd", "{\"on\":true}");
  s.retain = true;
  const PublishPrepared p = prepare_publish(s, profile(), nullptr, t0);
  // publish_send does two things: it marks the state as sent, which later drives the outcome lines
  // and disables the button, and it returns the command and toast for the caller to act on. 42
  // goes into both the mark and the command's request, which ties the tracked row to this dialog.
  const PublishDialogOutput out = publish_send(s, p, profile(), t0, 42);
  ASSERT_TRUE(s.sent);
  EXPECT_EQ(*s.sent, (SentMessage{42, t0}));
  // std::get throws if the command is of another kind, so this line also checks the alternative.
  const auto& command = std::get<mqtt::engine::cmd::Publish>(*out.command);
  EXPECT_EQ(command.conn, "line-a");
  EXPECT_EQ(command.request, 42u);
  EXPECT_EQ(command.message.topic, "plant/line/cmd");
  EXPECT_TRUE(command.message.retain);
  // The title shortens the topic to its last level; the second line starts with the profile's
  // name, not its id.
  EXPECT_EQ(*out.toast, (DialogToast{"Published to cmd", "Line A \u00b7 QoS 1 \u00b7 retained"}));

  // The typed payload stays in the state but must not go out. In MQTT an empty payload with RETAIN
  // set is what removes a retained message, so the flag has to survive while payload and
  // properties are dropped.
  auto clear = state("bench/a", "ignored");
  clear.clear_retained = true;
  clear.retain = true;
  const PublishPrepared cp = prepare_publish(clear, profile(), nullptr, t0);
  const PublishDialogOutput cleared = publish_send(clear, cp, profile(), t0, 43);
  const auto& cm = std::get<mqtt::engine::cmd::Publish>(*cleared.command);
  EXPECT_TRUE(cm.message.payload.empty());
  EXPECT_TRUE(cm.message.retain);
  EXPECT_TRUE(cm.message.props.empty());
  EXPECT_EQ(cleared.toast->title, "Retained message cleared");
}

// At 1440 x 900 the metric command's row is wider than the dialog: its value field comes on a
// line of its own, inside the dialog, and a click at its centre gives it the keys.
TEST(PublishFrames, TheMetricCommandsValueFieldTakesAClickInANarrowDialog) {
  vantry::HeadlessUi ui{{1440, 900}};
  auto session = connected();
  auto s = state("spBv1.0/G/DCMD/e/pump");
  s.metric = PublishMetric{"setpoint", 9, "-18.0"};
  // The lambda holds the state by reference, so keys typed in one frame change s and show in the
  // next.
  const auto body = [&] { publish_dialog(s, profile(), &session, t0, 1); };
  // An immediate-mode layout can depend on sizes measured in the frame before, so a few frames run
  // before positions are read.
  for (int i = 0; i < 3; ++i) ui.frame(body);
  const vantry::DrawRecord* value = vantry::kit_find_text("-18.0");
  const vantry::DrawRecord* metric = vantry::kit_find_text("Metric");
  ASSERT_TRUE(value && metric);
  EXPECT_GT(value->min.y, metric->max.y) << "below the metric's row";
  // The centre is worked out here, before further frames are drawn.
  const ImVec2 at{(value->min.x + value->max.x) / 2, (value->min.y + value->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  ui.frame(body);
  // End moves the cursor behind the last character, wherever the click put it, so Backspace
  // removes the final 0 and "-18.0" becomes "-18.". The frame after each key lets the field handle
  // it before the next one.
  ui.key(GLFW_KEY_END);
  ui.frame(body);
  ui.key(GLFW_KEY_BACKSPACE);
  ui.frame(body);
  EXPECT_EQ(s.metric->value, "-18.") << "the field took the keys";
}

TEST(PublishFrames, APayloadOfMegabytesPaintsOnlyThePreviewRowsInViewAndEditsReachIt) {
  vantry::HeadlessUi ui{{1440, 900}};
  auto session = connected();
  // 1 << 20 is 1,048,576 bytes. 0xAB is a continuation byte and cannot start a UTF-8 character, so
  // the payload is binary and its preview is in hex.
  auto s = state("plant/blob", std::string(1 << 20, '\xAB'));
  const auto frames = [&] {
    for (int i = 0; i < 3; ++i) ui.frame([&] { publish_dialog(s, profile(), &session, t0, 1); });
  };
  frames();
  EXPECT_TRUE(vantry::kit_find_text("1048576 bytes \u00b7 binary"));
  // Text records of the painted rows are counted, which shows how much of the payload was drawn
  // and not how much was prepared. At least one row must appear, or the upper bound would pass on
  // an empty panel.
  std::size_t hex_rows = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("AB AB")) ++hex_rows;
  EXPECT_GT(hex_rows, 0u);
  EXPECT_LT(hex_rows, 60u) << "no more preview rows than fit in its panel";

  // The preview is kept between frames, and every edit of what it is made from makes it again.
  s.payload = R"({"a":1})";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("7 bytes \u00b7 JSON"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("packet id: the session's next")) << "QoS 1";
  // Each edit below changes one input of the kept preview and leaves the rest alone, so a missed
  // input shows up as a stale text.
  s.qos = 0;
  frames();
  EXPECT_FALSE(mqtt_ui_test::painted_holding("packet id: the session's next")) << "QoS 0 has no packet identifier";
  s.topic = "plant/blobs";
  frames();
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Publish to blobs"));
  // This change is in the session, not in the dialog's state, so the kept preview has to watch the
  // broker's limits too. The topic alone is 11 bytes, so a limit of 8 is exceeded whatever the
  // payload.
  session.connack = mqtt::engine::ConnackInfo{};
  session.connack->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::MaximumPacketSize, 8));
  frames();
  EXPECT_TRUE(mqtt_ui_test::painted_holding("over the broker's Maximum Packet Size")) << "the broker's limit read again";
}

TEST(PublishFrames, TitleSizeWarningAndButtons) {
  vantry::HeadlessUi ui{{1440, 1400}};
  auto session = connected();
  session.connack = mqtt::engine::ConnackInfo{};
  session.connack->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::MaximumPacketSize, 1024));
  // Both filters match plant/line/cmd: # covers the levels after plant, and + stands for plant
  // itself. The second has no identifier, so the sentence lists it by its filter.
  session.subscription_rows = {sub(7, "plant/#"), sub(std::nullopt, "+/line/cmd")};
  auto s = state("plant/line/cmd", std::string(2'000, 'x'));
  // The output of the last frame is kept, so the test can check that painting without a click
  // issues no command.
  PublishDialogOutput out;
  const auto frame = [&](const MqttProfile& p) {
    for (int i = 0; i < 3; ++i) ui.frame([&] { out = publish_dialog(s, p, &session, t0, 1); });
  };
  frame(profile());
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Publish to cmd"));
  EXPECT_TRUE(vantry::kit_find_text(" \u00b7 over the broker's Maximum Packet Size 1 KB"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Matches subscription 7 plant/#, +/line/cmd: the message comes back as a read-back."));
  // Under 3.1.1 no subscription has an identifier: the filter alone, one blank before it.
  session.subscription_rows = {sub(std::nullopt, "#")};
  frame(profile());
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Matches subscription #: the message comes back as a read-back."));
  session.subscription_rows = {sub(7, "plant/#"), sub(std::nullopt, "+/line/cmd")};
  frame(profile());
  EXPECT_TRUE(vantry::kit_find_text("MQTT 5.0"));
  EXPECT_TRUE(vantry::kit_find_text("Publish"));
  EXPECT_FALSE(out.command);

  // The payload now fits the limit of 1,024, so the size warning no longer plays a part in the
  // frames that follow.
  s.payload = "1";
  s.retain = true;
  frame(profile(SafetyLevel::live));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Retained: the broker keeps it and hands it to every new subscriber until it is cleared"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(" is a live plant. Type "));
  // The mark and the settled flag are set by hand, which brings up the closing view without a send
  // or a tracked row.
  s.sent = SentMessage{1, t0};
  s.settled = true;
  frame(profile(SafetyLevel::live));
  EXPECT_TRUE(vantry::kit_find_text("Done"));
  EXPECT_FALSE(vantry::kit_find_text("Cancel")) << "settled: only Done";
  EXPECT_FALSE(mqtt_ui_test::painted_holding(" is a live plant. Type ")) << "the confirmation is gone once sent";
}

TEST(PublishFrames, RetainIsOffAndFadedWithItsReasonWhenTheBrokerHasNoRetainAvailable) {
  vantry::HeadlessUi ui{{1440, 1400}};
  auto session = connected();
  session.connack = mqtt::engine::ConnackInfo{};
  auto s = state("plant/line/cmd", "1");
  const auto body = [&] { publish_dialog(s, profile(), &session, t0, 1); };
  const auto frames = [&] {
    for (int i = 0; i < 3; ++i) ui.frame(body);
  };
  // The switch is found by its label, which depends on s.retain, so a frame is drawn first to have
  // the current label on record. ASSERT_TRUE returns from this lambda only; the test itself goes
  // on after a failure.
  const auto click_switch = [&] {
    ui.frame(body);
    const vantry::DrawRecord* r = vantry::kit_find_text(s.retain ? "Retained" : "Not retained");
    ASSERT_TRUE(r);
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    ui.move(at);
    ui.frame(body);
    ui.click(at, body);
  };
  // In MQTT 5 a CONNACK without Retain Available means that retained messages are supported, so an
  // empty property list must leave the switch working.
  frames();
  EXPECT_FALSE(mqtt_ui_test::painted_holding("Retain Available 0")) << "the broker sent none: retain is available";
  click_switch();
  EXPECT_TRUE(s.retain) << "the switch turns retain on";

  session.connack->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::RetainAvailable, 0));
  // Retain is still on from the click above. Painting the dialog turns it off in the state itself,
  // so a message prepared afterwards no longer carries the flag.
  frames();
  EXPECT_FALSE(s.retain) << "a retained message the broker would refuse is not asked";
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Retain Available 0: the broker keeps no retained messages"));
  // The label now reads "Not retained", and the click lands on it just as the earlier one did; the
  // result differs because of the broker's property.
  click_switch();
  EXPECT_FALSE(s.retain) << "the faded switch does not turn on";
  EXPECT_FALSE(mqtt_ui_test::painted_holding("Retained: the broker keeps it"));
}

}  // namespace
}  // namespace mqtt::ui
