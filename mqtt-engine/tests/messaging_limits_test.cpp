// Publishing within the broker's limits: Maximum QoS, Retain Available and Maximum Packet
// Size refuse before sending; outgoing topic aliases on the wire, and the alias that would
// push a packet over the broker's maximum.
#include <gtest/gtest.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// Publishes through the engine to a mosquitto broker with configured limits, and checks what
// became of each message. Limited starts the broker, optionally puts a Tap between it and the
// client, and connects. The tests then publish under rising keys, wait for the last one to settle,
// and compare the rows of the record with the broker's log or with the packets the tap saw. Rows
// show refusals, while the tap shows which topic and alias really went out.
Outgoing message(std::string topic, std::size_t payload_len, std::uint8_t qos = 0, bool retain = false) {
  Outgoing m;
  m.topic = std::move(topic);
  m.payload.assign(payload_len, 'x');
  m.qos = qos;
  m.retain = retain;
  return m;
}

// Counts matches that do not overlap. The text to find must not be empty: the position would then
// not move on and the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
  return n;
}

using Wire = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;

// The topic and Topic Alias of every PUBLISH the client wrote, in order.
Wire wire_publishes(const Tap& tap) {
  Wire wire;
  for (const auto& bytes : tap.client_packets()) {
    DecodeOptions o;
    // Topic Alias is a property of MQTT 5 packets, so the bytes have to be read as that version.
    o.version = MqttVersion::V5;
    auto d = decode_packet(bytes, o);
    EXPECT_TRUE(d);
    const auto* p = d ? std::get_if<Publish>(&d->packet) : nullptr;
    // The tap also holds the CONNECT and other packets, which are passed over here.
    if (!p) continue;
    std::optional<std::uint64_t> alias;
    for (const auto& prop : p->props)
      if (prop.kind == PropertyKind::TopicAlias) alias = prop.number();
    wire.emplace_back(p->topic, alias);
  }
  return wire;
}

// The members are built in this order and destroyed in reverse. The broker needs the directory
// first, the tap needs the broker's port, and the client goes away before the tap and broker it is
// connected to.
struct Limited {
  korv_test::TempDir dir{"mqtt-messaging-limits"};
  korv_test::Mosquitto broker;
  std::optional<Tap> tap;
  EngineProbe probe;

  Limited(const std::string& conf, bool tapped = false) : broker(dir.path(), mosquitto_conf(conf)) {
    if (tapped) tap.emplace(dir.path() / "tap", broker.port());
    // With a tap the client connects to the tap's port, so its packets can be read back
    // afterwards.
    probe.send(cmd::Connect{"l", broker_config(tapped ? tap->port : broker.port(), "lim", true)});
    EXPECT_TRUE(probe.wait_record("l", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  }
  void publish(Outgoing m, std::uint64_t key) { probe.send(cmd::Publish{"l", std::move(m), key}); }
  // Looks only at the row of the given key, so pass the key published last. A row that does not
  // exist yet counts as not settled.
  bool settled(std::uint64_t last_key) {
    return probe.wait_record("l", [last_key](auto& r) {
      const PublishRow* p = publish_row(r, last_key);
      return p && p->outcome.kind != OutcomeKind::Waiting;
    });
  }
};

}  // namespace

TEST(MqttMessagingLimits, RefusalsBeforeSendingAreTheRowsOutcomes) {
  Limited l("max_qos 1\nretain_available false\nmax_packet_size 100\n");
  auto negotiated = l.probe.record("l")->negotiated;
  ASSERT_TRUE(negotiated);
  EXPECT_EQ(negotiated->maximum_packet_size, 100u);
  // "l/t": 1 + 1 (length) + 2 + 3 (topic) + 1 (no properties) + payload.
  const struct {
    Outgoing m;
    std::string outcome;  // empty: sent
  } cases[] = {
      {message("a/+", 1), "topic \"a/+\": a topic name cannot contain the wildcards + or #"},
      {message("l/t", 1, 2), "QoS 2 refused before sending: the broker allows at most QoS 1 (CONNACK Maximum QoS)"},
      {message("l/t", 1, 0, true), "retain refused before sending: the broker has Retain Available 0"},
      {message("l/t", 93), "101 bytes refused before sending: above the broker's Maximum Packet Size of 100"},
      {message("l/t", 92), ""},
  };
  std::uint64_t key = 1;
  for (const auto& c : cases) l.publish(c.m, key++);
  ASSERT_TRUE(l.settled(key - 1));
  auto r = l.probe.record("l");
  key = 1;
  for (const auto& c : cases) {
    const PublishRow* p = publish_row(*r, key++);
    ASSERT_TRUE(p);
    if (c.outcome.empty()) {
      EXPECT_EQ(p->outcome.kind, OutcomeKind::Sent);
    } else {
      EXPECT_EQ(p->outcome.kind, OutcomeKind::Failed) << c.outcome;
      EXPECT_EQ(p->outcome.text, c.outcome);
    }
  }
  EXPECT_TRUE(l.broker.wait_log("Received PUBLISH from lim (d0, q0, r0, m0, 'l/t', ... (92 bytes))"));
  // The single PUBLISH in the log is the one that fits: the other four were stopped before they
  // reached the broker.
  EXPECT_EQ(count(l.broker.log(), "Received PUBLISH from lim"), 1u);
  EXPECT_TRUE(phase_is(*l.probe.record("l"), PhaseTag::Connected));
}

TEST(MqttMessagingLimits, TopicAliasesOnTheWire) {
  Limited l("max_topic_alias 2\n", true);
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(l.broker.port()), "-v", "-C", "5", "-t", "#",
                          "-i", "watcher"},
                         stdout_to(l.dir.path() / "sub.out"));
  // The messages are not retained, so one published before the subscription stands would be
  // missed, and the subscriber, which exits after five, would keep waiting.
  ASSERT_TRUE(l.broker.wait_log("Sending SUBACK to watcher"));
  std::uint64_t key = 1;
  for (const char* t : {"a", "b", "c", "a"}) l.publish(message(t, 1), key++);
  // A message that names its own Topic Alias goes as it is.
  Outgoing own = message("b", 1);
  // Alias 2 is the one that the earlier "b" was given, so the message names the same pair again
  // and keeps its topic.
  own.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, 2));
  l.publish(own, key++);
  ASSERT_TRUE(l.settled(5));
  auto done = sub.wait_for(10s);
  ASSERT_TRUE(done && done->exited);
  // The fourth line reads "a" although that packet had an empty topic: the broker resolved alias
  // 1.
  EXPECT_EQ(korv_test::read_file(l.dir.path() / "sub.out"), "a x\nb x\nc x\na x\nb x\n");
  // Six packets are the CONNECT and the five PUBLISH.
  ASSERT_TRUE(korv_test::wait_until([&] { return l.tap->client_packets().size() >= 6; }, 5s));
  // Two aliases are allowed, and "a" and "b" take them on first use, topic and alias together. "c"
  // finds none left and goes with its topic alone. The second "a" sends only alias 1.
  EXPECT_EQ(wire_publishes(*l.tap), (Wire{{"a", 1}, {"b", 2}, {"c", std::nullopt}, {"", 1}, {"b", 2}}));
  // The record counts the aliases given; the aliased PUBLISH shows its full topic.
  auto r = l.probe.record("l");
  EXPECT_EQ(r->topic_aliases_out, 2u);
  std::vector<const RecordedPacket*> sent;
  for (const auto& p : r->packets)
    if (p.direction == korv::PacketDirection::sent && p.packet_type == 3) sent.push_back(&p);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_TRUE(sent[3]->topic_empty);
  EXPECT_EQ(sent[3]->topic, std::optional<std::string>("a"));
  EXPECT_FALSE(sent[4]->topic_empty);
}

TEST(MqttMessagingLimits, NoAliasWhenTheProfileSendsNone) {
  korv_test::TempDir dir{"mqtt-messaging-no-alias"};
  korv_test::Mosquitto broker(dir.path(), mosquitto_conf("max_topic_alias 2\n"));
  Tap tap(dir.path() / "tap", broker.port());
  EngineProbe probe;
  auto config = broker_config(tap.port, "plain-topics", true);
  config.send_topic_aliases = false;
  probe.send(cmd::Connect{"p", config});
  ASSERT_TRUE(probe.wait_record("p", [](auto& r) { return phase_is(r, PhaseTag::Connected) && r.negotiated; }));
  // The broker does offer two aliases, so their absence below comes from the profile's setting and
  // not from the limit.
  ASSERT_EQ(probe.record("p")->negotiated->topic_alias_maximum, 2u);
  for (std::uint64_t key : {1, 2}) probe.send(cmd::Publish{"p", message("a", 1), key});
  ASSERT_TRUE(probe.wait_record("p", [](auto& r) { return publish_row(r, 2) && publish_row(r, 2)->outcome.kind != OutcomeKind::Waiting; }));
  // Three packets are the CONNECT and both PUBLISH.
  ASSERT_TRUE(korv_test::wait_until([&] { return tap.client_packets().size() >= 3; }, 5s));
  EXPECT_EQ(wire_publishes(tap), (Wire{{"a", std::nullopt}, {"a", std::nullopt}}));
  EXPECT_EQ(probe.record("p")->topic_aliases_out, 0u);
}

TEST(MqttMessagingLimits, AnAliasNeverPushesAPacketOverTheBrokersMaximum) {
  Limited l("max_packet_size 100\nmax_topic_alias 2\n", true);
  // The alias property takes 3 bytes, one for its identifier and two for the value.
  l.publish(message("l/t", 92), 1);  // 100 bytes; its first alias would make 103
  l.publish(message("l/t", 10), 2);  // fits with the alias, which it takes
  l.publish(message("l/t", 10), 3);  // the alias alone
  ASSERT_TRUE(l.settled(3));
  EXPECT_TRUE(l.broker.wait_log("Received PUBLISH from lim (d0, q0, r0, m0, 'l/t', ... (92 bytes))"));
  EXPECT_TRUE(l.broker.wait_log("Received PUBLISH from lim (d0, q0, r0, m0, 'l/t', ... (10 bytes))"));
  ASSERT_TRUE(korv_test::wait_until([&] { return l.tap->client_packets().size() >= 4; }, 5s));
  std::vector<std::size_t> sizes;
  std::vector<std::optional<std::uint64_t>> aliases;
  for (const auto& bytes : l.tap->client_packets()) {
    auto d = decode_packet(bytes, DecodeOptions{});
    ASSERT_TRUE(d);
    const auto* p = std::get_if<Publish>(&d->packet);
    if (!p) continue;
    sizes.push_back(bytes.size());
    std::optional<std::uint64_t> alias;
    for (const auto& prop : p->props)
      if (prop.kind == PropertyKind::TopicAlias) alias = prop.number();
    aliases.push_back(alias);
  }
  EXPECT_EQ(sizes.front(), 100u);
  // The first message goes out without an alias and uses none up, so the second introduces alias 1
  // with its topic and the third refers to it.
  EXPECT_EQ(aliases, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1, 1}));
  // Leaves the broker time to drop the client over a packet that is too large, which the two
  // checks after this would show.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(phase_is(*l.probe.record("l"), PhaseTag::Connected));
  EXPECT_EQ(l.broker.log().find("oversize"), std::string::npos);
}
