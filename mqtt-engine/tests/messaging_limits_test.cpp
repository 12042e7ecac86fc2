// Publishing within the broker's limits: Maximum QoS, Retain Available and Maximum Packet
// Size refuse before sending; outgoing topic aliases on the wire, and the alias that would
// push a packet over the broker's maximum.
#include <gtest/gtest.h>

#include "harness/engine_probe.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

Outgoing message(std::string topic, std::size_t payload_len, std::uint8_t qos = 0, bool retain = false) {
  Outgoing m;
  m.topic = std::move(topic);
  m.payload.assign(payload_len, 'x');
  m.qos = qos;
  m.retain = retain;
  return m;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
  return n;
}

struct Limited {
  korv_test::TempDir dir{"mqtt-messaging-limits"};
  korv_test::Mosquitto broker;
  std::optional<Tap> tap;
  EngineProbe probe;

  Limited(const std::string& conf, bool tapped = false) : broker(dir.path(), mosquitto_conf(conf)) {
    if (tapped) tap.emplace(dir.path() / "tap", broker.port());
    probe.send(cmd::Connect{"l", broker_config(tapped ? tap->port : broker.port(), "lim", true)});
    EXPECT_TRUE(probe.wait_record("l", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  }
  void publish(Outgoing m, std::uint64_t key) { probe.send(cmd::Publish{"l", std::move(m), key}); }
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
  EXPECT_EQ(count(l.broker.log(), "Received PUBLISH from lim"), 1u);
  EXPECT_TRUE(phase_is(*l.probe.record("l"), PhaseTag::Connected));
}

TEST(MqttMessagingLimits, TopicAliasesOnTheWire) {
  Limited l("max_topic_alias 2\n", true);
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(l.broker.port()), "-v", "-C", "4", "-t", "#",
                          "-i", "watcher"},
                         stdout_to(l.dir.path() / "sub.out"));
  ASSERT_TRUE(l.broker.wait_log("Sending SUBACK to watcher"));
  std::uint64_t key = 1;
  for (const char* t : {"a", "b", "c", "a"}) l.publish(message(t, 1), key++);
  ASSERT_TRUE(l.settled(4));
  auto done = sub.wait_for(10s);
  ASSERT_TRUE(done && done->exited);
  EXPECT_EQ(korv_test::read_file(l.dir.path() / "sub.out"), "a x\nb x\nc x\na x\n");
  ASSERT_TRUE(korv_test::wait_until([&] { return l.tap->client_packets().size() >= 5; }, 5s));
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> wire;
  for (const auto& bytes : l.tap->client_packets()) {
    DecodeOptions o;
    o.version = MqttVersion::V5;
    auto d = decode_packet(bytes, o);
    ASSERT_TRUE(d);
    const auto* p = std::get_if<Publish>(&d->packet);
    if (!p) continue;
    std::optional<std::uint64_t> alias;
    for (const auto& prop : p->props)
      if (prop.kind == PropertyKind::TopicAlias) alias = prop.number();
    wire.emplace_back(p->topic, alias);
  }
  using W = std::pair<std::string, std::optional<std::uint64_t>>;
  EXPECT_EQ(wire, (std::vector<W>{{"a", 1}, {"b", 2}, {"c", std::nullopt}, {"", 1}}));
}

TEST(MqttMessagingLimits, AnAliasNeverPushesAPacketOverTheBrokersMaximum) {
  Limited l("max_packet_size 100\nmax_topic_alias 2\n", true);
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
  EXPECT_EQ(aliases, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1, 1}));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(phase_is(*l.probe.record("l"), PhaseTag::Connected));
  EXPECT_EQ(l.broker.log().find("oversize"), std::string::npos);
}
