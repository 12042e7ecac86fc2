// The bench broker's state on its own: routing, delivery, subscriptions, CONNECT rules,
// inbound packets and status rows, with test channels in place of connections.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <set>
#include <thread>

#include "mqtt/decode.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/topic.hpp"
#include "sim/broker/connect_rules.hpp"
#include "sim/broker/inbound.hpp"
#include "sim/broker/lifecycle.hpp"
#include "sim/broker/status.hpp"

namespace mqtt::engine::sim {
namespace {

using namespace std::chrono_literals;

// Copies the characters only, without a terminating zero, so payload sizes equal the text lengths.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One connection as the broker sees it. The broker writes frames into `out` and fires `kick` to
// end the connection, and the test holds both as well to observe them. The serial identifies the
// connection, not the session: two connections under one client id have different serials, which
// is how the end of an old one is told from the end of the current one.
struct Client {
  std::string id;
  MqttVersion version = MqttVersion::V5;
  std::shared_ptr<OutChannel> out = std::make_shared<OutChannel>();
  std::shared_ptr<Kick> kick = std::make_shared<Kick>();
  std::uint64_t serial = 0;

  // Everything queued since the last call, decoded.
  std::vector<MqttPacket> take() {
    std::vector<MqttPacket> got;
    auto batch = out->take();
    for (const auto& f : batch.frames) {
      // The frames have to be decoded with the version the client connected with, since the
      // layouts of 3.1.1 and 5 differ.
      DecodeOptions o;
      o.version = version;
      auto d = decode_packet(f, o);
      EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().text());
      if (d) got.push_back(std::move(d->packet));
    }
    // Reports the taken bytes as written. Without this they would still count as backlog, and
    // after 8 MiB the broker would start to drop QoS 0 messages for this client.
    out->written(1u << 30);
    return got;
  }
  // Drops the packets that are not a PUBLISH, acknowledgements included. A test that checks those
  // has to call take() instead.
  std::vector<Publish> publishes() {
    std::vector<Publish> p;
    for (auto& m : take())
      if (auto* x = std::get_if<Publish>(&m)) p.push_back(std::move(*x));
    return p;
  }
};

// The broker is created by the first call of broker(), so a test sets its options before it
// connects a client or publishes. Resetting `state` gives the next loop round a fresh broker with
// the same options.
struct BrokerFixture : ::testing::Test {
  MqttSimOptions options;
  std::unique_ptr<BrokerState> state;

  BrokerState& broker() {
    if (!state) state = std::make_unique<BrokerState>(options);
    return *state;
  }

  // Connects a client that is expected to be accepted. Tests about refusals, or about what follows
  // the CONNACK, call accept_connect themselves.
  Client connect(std::string id, MqttVersion v = MqttVersion::V5, Properties props = {}, bool clean = true,
                 std::optional<Will> will = std::nullopt) {
    Client c;
    c.version = v;
    Connect con;
    con.version = v;
    con.client_id = id;
    con.clean_start = clean;
    con.keep_alive = 60;
    con.props = std::move(props);
    con.will = std::move(will);
    auto r = accept_connect(broker(), con, c.out, c.kick);
    EXPECT_TRUE(r.accepted);
    // Taken from the result and not from the argument, because the broker assigns an id when the
    // client sends an empty one.
    c.id = r.client_id;
    c.serial = r.serial;
    // This empties the channel, so packets resent to a resumed session would be lost here too.
    c.take();  // the CONNACK
    return c;
  }

  // Returns the codes of the SUBACK. Retained messages queued behind it are taken from the channel
  // and discarded in the same step, so they can afterwards be seen only in the session's counters.
  std::vector<std::uint8_t> subscribe(Client& c, std::vector<SubscribeFilter> filters,
                                      std::optional<std::uint32_t> sub_id = std::nullopt) {
    Subscribe s;
    s.pid = 1;
    s.filters = std::move(filters);
    if (sub_id) s.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, *sub_id));
    // The packet is handled during the call, so the answer is already in the channel when it
    // returns.
    EXPECT_EQ(handle_client_packet(broker(), c.id, c.serial, MqttPacket(s)), PacketOutcome::Continue);
    std::vector<std::uint8_t> codes;
    auto got = c.take();
    if (!got.empty())
      if (auto* a = std::get_if<SubAck>(&got.front())) codes = a->codes;
    return codes;
  }
  void subscribe_one(Client& c, std::string filter, std::uint8_t qos, std::optional<std::uint32_t> id = std::nullopt,
                     bool no_local = false, bool rap = false) {
    SubOptions o;
    o.qos = static_cast<QoS>(qos);
    o.no_local = no_local;
    o.retain_as_published = rap;
    subscribe(c, {{std::move(filter), o}}, id);
  }

  // The publisher is not filled in, so a No Local subscription has nothing to compare with unless
  // a test sets it.
  RoutedMessage message(std::string topic, std::string payload, std::uint8_t qos = 0, bool retain = false) {
    RoutedMessage m;
    m.topic = std::move(topic);
    m.payload = text_bytes(payload);
    m.qos = qos;
    m.retain = retain;
    return m;
  }
  // Throws for a client id without a session, so a test that expects the session to be gone asks
  // sessions.contains instead.
  BrokerSession& session(const Client& c) { return broker().sessions.at(c.id); }
};

std::vector<std::uint32_t> ids_of(const Publish& p) {
  std::vector<std::uint32_t> ids;
  for (const auto& x : p.props)
    if (x.kind == PropertyKind::SubscriptionIdentifier) ids.push_back(x.number());
  return ids;
}

std::optional<std::uint32_t> prop(const Properties& props, PropertyKind k) { return property_number(props, k); }

// ---- routing

TEST_F(BrokerFixture, OverlappingSubscriptionsGiveOneCopyAtTheHighestQosWithEveryIdentifier) {
  for (auto v : {MqttVersion::V5, MqttVersion::V311}) {
    // A fresh broker for each version, so no subscription is left over from the round before.
    state.reset();
    Client c = connect("c", v);
    subscribe_one(c, "plant/#", 0, 1);
    // Both filters match the topic, with QoS 0 and 2. The message has QoS 2, so the single copy
    // goes out at the higher of the two.
    subscribe_one(c, "plant/+/temp", 2, 2);
    broker_sim_publish(broker(), message("plant/a/temp", "21", 2));
    auto got = c.publishes();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].qos, QoS::ExactlyOnce);
    // MQTT 3.1.1 cannot carry subscription identifiers, so for that version the copy must come
    // without properties.
    if (v == MqttVersion::V5)
      EXPECT_EQ(ids_of(got[0]), (std::vector<std::uint32_t>{1, 2}));
    else
      EXPECT_TRUE(got[0].props.empty());
  }
}

TEST_F(BrokerFixture, NoLocalAndRetainAsPublished) {
  Client a = connect("a");
  Client b = connect("b");
  subscribe_one(a, "t/#", 1, std::nullopt, /*no_local=*/true);
  subscribe_one(b, "t/#", 1, std::nullopt, false, /*rap=*/true);
  Client c = connect("c");
  subscribe_one(c, "t/#", 1);
  auto m = message("t/x", "v", 1, true);
  // No Local compares this with the subscriber's client id, so the message counts as a's own and
  // is withheld from a alone.
  m.publisher = "a";
  broker_sim_publish(broker(), m);
  EXPECT_TRUE(a.publishes().empty());
  auto gb = b.publishes();
  ASSERT_EQ(gb.size(), 1u);
  // Only a subscription with Retain As Published keeps the flag on a live message; c, without the
  // option, gets the same message with the flag cleared.
  EXPECT_TRUE(gb[0].retain);
  auto gc = c.publishes();
  ASSERT_EQ(gc.size(), 1u);
  EXPECT_FALSE(gc[0].retain);
  // Without No Local the publisher gets its own message back.
  m.publisher = "b";
  broker_sim_publish(broker(), m);
  EXPECT_EQ(b.publishes().size(), 1u);
}

TEST_F(BrokerFixture, ShareMembersTakeTurnsFromTheSecondAndAreNeverRetained) {
  Client m1 = connect("m1"), m2 = connect("m2"), m3 = connect("m3");
  // Retain As Published is set here on purpose: the messages are published with the retain flag,
  // and a share member still gets them without it.
  for (Client* c : {&m1, &m2, &m3}) subscribe_one(*c, "$share/g/load/#", 1, std::nullopt, false, true);
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    broker_sim_publish(broker(), message("load/x", std::to_string(i), 1, true));
    for (Client* c : {&m1, &m2, &m3})
      for (const auto& p : c->publishes()) {
        EXPECT_FALSE(p.retain);
        order.push_back(c->id);
      }
  }
  // Each message goes to exactly one member, and the turn starts with the second to join: m2, m3,
  // m1, and round again.
  EXPECT_EQ(order, (std::vector<std::string>{"m2", "m3", "m1", "m2", "m3", "m1"}));
}

TEST_F(BrokerFixture, AnOfflineShareGroupQueuesForOneMember) {
  // The expiry of 300 s keeps the session after its connection has ended. With the default of 0 it
  // would go at once and there would be no queue to look at.
  Client m1 = connect("m1", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 300)});
  Client m2 = connect("m2", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 300)});
  subscribe_one(m1, "$share/g/q", 1);
  subscribe_one(m2, "$share/g/q", 1);
  end_connection(broker(), m1.id, m1.serial, false);
  end_connection(broker(), m2.id, m2.serial, false);
  broker_sim_publish(broker(), message("q", "1", 1));
  broker_sim_publish(broker(), message("q", "2", 1));
  // Two messages give two queue entries in total, so neither was queued for both members. The turn
  // moves on while everybody is offline, which leaves one message with each.
  EXPECT_EQ(session(m1).queue.size() + session(m2).queue.size(), 2u);
  EXPECT_EQ(session(m2).queue.size(), 1u);
}

TEST_F(BrokerFixture, ExpiryIsRewrittenAndAZeroExpiryReachesNobodyButIsRetained) {
  Client c = connect("c");
  subscribe_one(c, "e/#", 1);
  Publish p;
  p.topic = "e/1";
  p.qos = QoS::AtLeastOnce;
  p.props.push_back(MqttProperty::integer(PropertyKind::MessageExpiryInterval, 99));
  {
    // deliver_to_session is called directly here and runs under the broker's lock. The block ends
    // before broker_sim_publish is used below, which the tests call without holding it.
    std::lock_guard lock(broker().lock);
    deliver_to_session(broker(), session(c), p, false, BrokerClock::now() + 5200ms);
  }
  auto got = c.publishes();
  ASSERT_EQ(got.size(), 1u);
  // The remaining time replaces the 99 of the original and is rounded up: a little under 5.2 s
  // becomes 6.
  EXPECT_EQ(prop(got[0].props, PropertyKind::MessageExpiryInterval), 6u);

  auto m = message("e/2", "gone", 1, true);
  // An expiry of 0 means the message has already run out for the subscribers, but it is still
  // stored under its topic.
  m.properties.push_back(MqttProperty::integer(PropertyKind::MessageExpiryInterval, 0));
  broker_sim_publish(broker(), m);
  EXPECT_TRUE(c.publishes().empty());
  EXPECT_TRUE(broker().retained.contains("e/2"));
}

TEST_F(BrokerFixture, ReceiveMaximumQueuesAndTheQueueDropsPastItsLimit) {
  // At most two messages may be unacknowledged at a time. The third waits in the session's queue.
  Client c = connect("c", MqttVersion::V5, {MqttProperty::integer(PropertyKind::ReceiveMaximum, 2)});
  subscribe_one(c, "r", 1);
  for (int i = 0; i < 3; ++i) broker_sim_publish(broker(), message("r", std::to_string(i), 1));
  EXPECT_EQ(c.publishes().size(), 2u);
  EXPECT_EQ(session(c).queue.size(), 1u);
  PubAck ack;
  // Packet ids start at 1, so this acknowledges the first message and frees one place in the
  // window. The queued third message, "2", moves up into it.
  ack.pid = 1;
  handle_client_packet(broker(), c.id, c.serial, MqttPacket(ack));
  auto next = c.publishes();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(std::string(next[0].payload.begin(), next[0].payload.end()), "2");
  EXPECT_EQ(session(c).queue.size(), 0u);
  // Two messages are in flight again, so all of these go to the queue. There is one more than it
  // holds, and the surplus is dropped instead of growing the queue.
  for (std::size_t i = 0; i < session_queue_limit + 1; ++i) broker_sim_publish(broker(), message("r", "x", 1));
  EXPECT_EQ(session(c).queue.size(), session_queue_limit);
}

TEST_F(BrokerFixture, PacketIdsWrapAndSkipThoseInFlight) {
  Client c = connect("c");
  BrokerSession& s = session(c);
  std::lock_guard lock(broker().lock);
  // The counter is placed just before its end, with id 1 still in use. The next ids are 65535,
  // then past 0, which is not valid, and past the busy 1 to 2 and 3.
  s.last_packet_id = 65534;
  s.inflight.get().emplace(1, InflightEntry{});
  // The count is kept beside the map, so an entry put in by hand has to be counted by hand as
  // well.
  s.inflight_count = 1;
  std::vector<std::uint16_t> pids;
  for (int i = 0; i < 3; ++i) {
    Publish p;
    p.topic = "x";
    p.qos = QoS::AtLeastOnce;
    deliver_to_session(broker(), s, p, false, std::nullopt);
  }
  for (const auto& p : c.publishes()) pids.push_back(p.pid);
  EXPECT_EQ(pids, (std::vector<std::uint16_t>{65535, 2, 3}));
}

TEST_F(BrokerFixture, OutboundAliasesAreSetThenReusedAndNeverSentToAClientThatTakesNone) {
  // The client announces how many aliases it accepts. Without this property the limit is 0 by the
  // MQTT 5 rules, so b must always get the full topic.
  Client a = connect("a", MqttVersion::V5, {MqttProperty::integer(PropertyKind::TopicAliasMaximum, 32)});
  Client b = connect("b");
  subscribe_one(a, "al/#", 0);
  subscribe_one(b, "al/#", 0);
  broker_sim_publish(broker(), message("al/1", "x"));
  broker_sim_publish(broker(), message("al/1", "y"));
  auto ga = a.publishes();
  ASSERT_EQ(ga.size(), 2u);
  // The first packet carries the topic together with its alias, the second only the alias and an
  // empty topic.
  EXPECT_EQ(ga[0].topic, "al/1");
  EXPECT_EQ(prop(ga[0].props, PropertyKind::TopicAlias), 1u);
  EXPECT_EQ(ga[1].topic, "");
  EXPECT_EQ(prop(ga[1].props, PropertyKind::TopicAlias), 1u);
  for (const auto& p : b.publishes()) {
    EXPECT_EQ(p.topic, "al/1");
    EXPECT_FALSE(prop(p.props, PropertyKind::TopicAlias));
  }
}

TEST_F(BrokerFixture, APacketAboveTheClientsMaximumPacketSizeIsDroppedForItAlone) {
  // To "small", a QoS 0 packet is its payload and 13 bytes while it sets the alias (the topic
  // and the Topic Alias), 8 once the alias stands for the topic; QoS 1 adds 2. At 54 bytes of
  // payload an aliased QoS 1 packet is 64 bytes, the limit.
  Client small = connect("small", MqttVersion::V5,
                         {MqttProperty::integer(PropertyKind::MaximumPacketSize, 64),
                          MqttProperty::integer(PropertyKind::TopicAliasMaximum, 4)});
  Client any = connect("any");
  subscribe_one(small, "mps/#", 1);
  subscribe_one(any, "mps/#", 1);
  // The order matters, because the first packet sets the alias that shortens the later ones. Sizes
  // against the limit of 64: 30 + 13 = 43 goes, 70 + 8 = 78 does not; at QoS 1, 54 + 10 = 64 just
  // goes and 55 + 10 = 65 does not.
  const struct {
    std::size_t payload;
    std::uint8_t qos;
    bool to_small;
  } cases[] = {{30, 0, true}, {70, 0, false}, {30, 1, true}, {70, 1, false}, {54, 1, true}, {55, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} bytes at QoS {}", c.payload, c.qos));
    broker_sim_publish(broker(), message("mps/t", std::string(c.payload, 'p'), c.qos));
    const auto got = small.publishes();
    ASSERT_EQ(got.size(), c.to_small ? 1u : 0u);
    if (c.to_small) {
      EXPECT_EQ(got[0].payload.size(), c.payload);
    }
    EXPECT_EQ(any.publishes().size(), 1u) << "a client without a limit gets every message";
  }
  // No acknowledgement is ever sent in this test, so the counts add up over the cases. Of the four
  // QoS 1 messages, two fitted.
  EXPECT_EQ(session(small).inflight_count, 2u) << "nothing dropped waits for an acknowledgement";
  EXPECT_EQ(session(any).inflight_count, 4u);
  // The first packet that went set the alias; a dropped one never takes one.
  broker_sim_publish(broker(), message("mps/big", std::string(70, 'p')));
  broker_sim_publish(broker(), message("mps/big", "x"));
  const auto got = small.publishes();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].topic, "mps/big") << "the alias goes with the first packet that is sent";
  EXPECT_EQ(prop(got[0].props, PropertyKind::TopicAlias), 2u);
}

TEST_F(BrokerFixture, QosZeroIsDroppedForAWriterFarBehind) {
  Client c = connect("c");
  subscribe_one(c, "big", 0);
  subscribe_one(c, "big1", 1);
  // 1 MiB of payload, so the backlog mark is reached after a few frames.
  const std::string payload(1 << 20, 'x');
  // The channel is not emptied in between, so the frames pile up as they would with a connection
  // that has stopped writing.
  for (int i = 0; i < 12; ++i) broker_sim_publish(broker(), message("big", payload));
  // QoS 1 and 2 stay bounded by the window alone.
  for (int i = 0; i < 3; ++i) broker_sim_publish(broker(), message("big1", payload, 1));
  EXPECT_EQ(session(c).inflight_count, 3u);
  // Eight frames of a little over 1 MiB pass the 8 MiB mark; the rest of QoS 0 is dropped.
  EXPECT_EQ(c.out->take().frames.size(), 8u + 3u);
  // Taking the frames does not lower the backlog: they count until they are reported as written,
  // so even this small message is dropped.
  broker_sim_publish(broker(), message("big", "small"));
  EXPECT_EQ(c.out->take().frames.size(), 0u);
  // Reports the backlog as written, after which QoS 0 goes through again.
  c.out->written(1u << 30);
  broker_sim_publish(broker(), message("big", "small"));
  EXPECT_EQ(c.out->take().frames.size(), 1u);
}

TEST_F(BrokerFixture, ForwardedPropertiesKeepOnlyTheApplicationOnes) {
  // The Topic Alias and the Subscription Identifier have a meaning on one connection only, so they
  // must not reach other clients. The remaining four are kept in their order.
  Properties in{MqttProperty::integer(PropertyKind::TopicAlias, 3),
                MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1),
                MqttProperty::text(PropertyKind::ContentType, "application/json"),
                MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 9),
                MqttProperty::user("src", "plc"),
                MqttProperty::text(PropertyKind::ResponseTopic, "f/r")};
  auto out = forwarded_properties(in);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].kind, PropertyKind::PayloadFormatIndicator);
  EXPECT_EQ(out[1].kind, PropertyKind::ContentType);
  EXPECT_EQ(out[2].kind, PropertyKind::UserProperty);
  EXPECT_EQ(out[3].kind, PropertyKind::ResponseTopic);
}

// ---- the index agrees with the matching rules

TEST(SubscriptionIndex, MatchesAsTheFilterRulesSay) {
  // Covers the corners of the matching rules: "a/#" also matches "a" itself, empty levels as in
  // "a//b" and "/a" count as levels, and a leading wildcard does not match a topic that starts
  // with $.
  const std::vector<std::string> filters = {"#", "+", "a/#", "a/+", "a/b", "+/b", "+/+", "a/+/c", "/a", "+/a",
                                            "$SYS/#", "a//b", "a/b/#", "/#"};
  const std::vector<std::string> topics = {"a", "a/b", "a/b/c", "/a", "$SYS/x", "a//b", "b/b", "a/x/c", "x"};
  SubscriptionIndex index;
  // Sized once and never grown, because the index keeps pointers to the elements. The position of
  // an element, found by subtraction below, leads back to its filter.
  std::vector<StoredSubscription> subs(filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) index.add(filters[i], {nullptr, &subs[i]});
  for (const auto& t : topics) {
    std::set<std::string> got, want;
    index.match(t, [&](const SubscriptionIndex::Entry& e) { got.insert(filters[e.sub - subs.data()]); });
    // topic_matches_filter is the reference here: it checks one filter at a time, without the
    // index.
    for (const auto& f : filters)
      if (topic_matches_filter(f, t)) want.insert(f);
    EXPECT_EQ(got, want) << t;
  }
  // An entry is removed by its filter and the address of its subscription, so two subscriptions to
  // one filter can be told apart.
  for (std::size_t i = 0; i < filters.size(); ++i) index.remove(filters[i], &subs[i]);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.any_match("a/b"));
}

// ---- subscriptions and retained delivery

TEST_F(BrokerFixture, SubackCodesForInvalidAndSharedFilters) {
  options.maximum_qos = 1;
  options.shared_subscriptions = false;
  SubOptions q2;
  q2.qos = QoS::ExactlyOnce;
  // The same three filters for both versions. The first asks for QoS 2 and is granted the maximum
  // of 1. The second is malformed and the third is shared while sharing is off: version 5 has a
  // separate code for each, 3.1.1 only the general failure 0x80.
  for (auto [v, want] : {std::pair{MqttVersion::V5, std::vector<std::uint8_t>{0x01, 0x8F, 0x9E}},
                         std::pair{MqttVersion::V311, std::vector<std::uint8_t>{0x01, 0x80, 0x80}}}) {
    state.reset();
    Client c = connect("c", v);
    EXPECT_EQ(subscribe(c, {{"bench/#", q2}, {"a/+b", {}}, {"$share/g/bench/#", {}}}), want);
    // The refused filters must leave nothing behind in the session.
    EXPECT_EQ(session(c).subscriptions.size(), 1u);
  }
}

TEST_F(BrokerFixture, RetainHandlingDecidesWhenRetainedMessagesCome) {
  broker_sim_publish(broker(), message("bench/a", "1", 2, true));
  // Retain handling, then how many retained messages the first subscription and its repetition
  // bring: 0 sends them both times, 1 only for a subscription that did not exist before, 2 never.
  for (auto [rh, first, second] : {std::tuple{0, 1u, 1u}, std::tuple{1, 1u, 0u}, std::tuple{2, 0u, 0u}}) {
    Client c = connect("c" + std::to_string(rh));
    SubOptions o;
    o.qos = QoS::AtLeastOnce;
    o.retain_handling = static_cast<std::uint8_t>(rh);
    subscribe(c, {{"bench/#", o}}, 7);
    auto got = c.publishes();
    // subscribe() took the SUBACK and what followed it.
    (void)got;
    BrokerSession& s = session(c);
    // The message goes out at QoS 1 and is never acknowledged, so the number in flight tells how
    // many were sent, even though subscribe() has already emptied the channel.
    EXPECT_EQ(s.inflight_count, first) << rh;
    subscribe(c, {{"bench/#", o}}, 7);
    EXPECT_EQ(s.inflight_count, first + second) << rh;
  }
}

TEST_F(BrokerFixture, RetainedDeliveryCarriesTheIdentifierAndAtMostTheGrantedQos) {
  broker_sim_publish(broker(), message("bench/a", "1", 2, true));
  Client c = connect("c");
  // Built by hand, because subscribe() would discard the retained message this test looks at.
  Subscribe s;
  s.pid = 4;
  SubOptions o;
  o.qos = QoS::AtLeastOnce;
  s.filters = {{"bench/#", o}};
  s.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, 7));
  handle_client_packet(broker(), c.id, c.serial, MqttPacket(s));
  auto got = c.take();
  // The SUBACK comes first, then the retained message. That was stored at QoS 2 and is sent at the
  // granted QoS 1, with the retain flag set.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SubAck>(got[0]));
  const auto& p = std::get<Publish>(got[1]);
  EXPECT_TRUE(p.retain);
  EXPECT_EQ(p.qos, QoS::AtLeastOnce);
  EXPECT_EQ(ids_of(p), std::vector<std::uint32_t>{7});
}

TEST_F(BrokerFixture, UnsubscribeCodes) {
  Client c = connect("c");
  subscribe_one(c, "bench/#", 0);
  Unsubscribe u;
  u.pid = 2;
  // The second filter was never subscribed. In version 5 its code says so, and the first one is
  // still removed.
  u.filters = {"bench/#", "never"};
  handle_client_packet(broker(), c.id, c.serial, MqttPacket(u));
  auto got = c.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<UnsubAck>(got[0]).codes, (std::vector<std::uint8_t>{0x00, 0x11}));
  EXPECT_EQ(broker().index.size(), 0u);
}

// Subscriptions to one filter share its text: each one let go of (unsubscribed, its session
// ended by a clean start, every session by a restart) leaves the others matching as before.
TEST_F(BrokerFixture, SubscriptionsSharingAFilterOutliveEachOther) {
  Client a = connect("a");
  Client b = connect("b");
  subscribe_one(a, "plant/+/temp", 1);
  subscribe_one(b, "plant/+/temp", 1);
  subscribe_one(b, "$share/g/plant/+/temp", 1);
  // The table holds each filter text once with its number of users. The two plain subscriptions
  // share an entry, and the shared subscription has one of its own.
  EXPECT_EQ(broker().filters.size(), 2u);
  EXPECT_EQ(broker().filters.at("plant/+/temp"), 2u);

  Unsubscribe u;
  u.pid = 2;
  u.filters = {"plant/+/temp"};
  handle_client_packet(broker(), a.id, a.serial, MqttPacket(u));
  a.take();
  broker_sim_publish(broker(), message("plant/1/temp", "21", 1));
  EXPECT_TRUE(a.publishes().empty());
  EXPECT_EQ(b.publishes().size(), 2u);  // its own and the share group's
  // The text must still be readable through b's subscription after a has let go of the same
  // filter.
  EXPECT_EQ(session(b).subscriptions.front().filter, "plant/+/temp");

  // Brings the count back to two, so that the end of b's session lowers it to one and does not
  // remove the entry that a still needs.
  subscribe_one(a, "plant/+/temp", 1);
  Client b_again = connect("b");  // a clean start drops b's session and its subscriptions
  EXPECT_EQ(broker().filters.size(), 1u);
  broker_sim_publish(broker(), message("plant/2/temp", "22", 1));
  ASSERT_EQ(a.publishes().size(), 1u);
  EXPECT_TRUE(b_again.publishes().empty());

  broker_restart(broker());
  EXPECT_TRUE(broker().filters.empty());
  EXPECT_EQ(broker().index.size(), 0u);
}

// ---- CONNECT

TEST_F(BrokerFixture, ConnackCarriesExactlyTheFrontEndsLimitsAndAssignedIds) {
  // The client id is left empty in these connects, so the broker assigns one each time.
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    Client c;
    Connect con;
    con.clean_start = true;
    auto r = accept_connect(broker(), con, c.out, c.kick);
    ids.push_back(r.client_id);
    auto got = c.take();
    ASSERT_EQ(got.size(), 1u);
    const auto& ack = std::get<ConnAck>(got[0]);
    std::vector<std::pair<PropertyKind, std::uint32_t>> props;
    // The assigned id is a text and differs between the rounds, so it is entered as 0 and checked
    // separately at the end.
    for (const auto& p : ack.props) props.emplace_back(p.kind, p.string_value() ? 0u : p.number());
    // Compared as a whole, so the order counts, and an additional property would fail the test as
    // well.
    const std::vector<std::pair<PropertyKind, std::uint32_t>> want = {
        {PropertyKind::ReceiveMaximum, 100},
        {PropertyKind::TopicAliasMaximum, 32},
        {PropertyKind::AssignedClientIdentifier, 0},
        {PropertyKind::WildcardSubscriptionAvailable, 1},
        {PropertyKind::SubscriptionIdentifierAvailable, 1},
        {PropertyKind::SharedSubscriptionAvailable, 1}};
    EXPECT_EQ(props, want);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"auto-6C1F0A93-1", "auto-6C1F0A94-2"}));
}

TEST_F(BrokerFixture, RefusedConnects) {
  options.credentials = SimCredentials{"user", SecretBytes(std::string("secret"))};
  struct Case {
    MqttVersion v;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string id;
    bool clean;
    std::uint8_t code;
  };
  // "secre" is a beginning of the right password and must fail like any other wrong one. Code 0
  // marks the accepted connects. An empty client id is refused only for 3.1.1 without a clean
  // session; version 5 gets an assigned id.
  const std::vector<Case> cases = {
      {MqttVersion::V5, "user", "wrong", "a", true, 0x86},
      {MqttVersion::V5, "user", "secre", "a", true, 0x86},
      {MqttVersion::V5, std::nullopt, std::nullopt, "a", true, 0x86},
      {MqttVersion::V311, "user", "wrong", "a", true, 4},
      {MqttVersion::V311, "user", "secret", "", false, 2},
      {MqttVersion::V311, "user", "secret", "", true, 0},
      {MqttVersion::V5, "user", "secret", "", false, 0},
  };
  for (const auto& k : cases) {
    Client c;
    c.version = k.v;
    Connect con;
    con.version = k.v;
    con.client_id = k.id;
    con.clean_start = k.clean;
    con.username = k.user;
    if (k.password) con.password = text_bytes(*k.password);
    auto r = accept_connect(broker(), con, c.out, c.kick);
    EXPECT_EQ(r.accepted, k.code == 0);
    // Read from the channel itself, because the client's take() does not pass on the closing mark.
    auto batch = c.out->take();
    // A refused client still gets its CONNACK, and the channel closes behind it.
    EXPECT_EQ(batch.closing, k.code != 0);
    ASSERT_EQ(batch.frames.size(), 1u);
    DecodeOptions o;
    o.version = k.v;
    auto ack = std::get<ConnAck>(decode_packet(batch.frames[0], o)->packet);
    EXPECT_EQ(ack.code, k.code);
    if (k.code == 0x86) {
      EXPECT_EQ(*reason_string_property(ack.props), "bad user name or password");
    }
  }
}

TEST_F(BrokerFixture, TakeoverDisconnectsTheOldConnectionWithoutItsWill) {
  Will w;
  w.topic = "will";
  w.payload = text_bytes("gone");
  Client watcher = connect("w");
  subscribe_one(watcher, "will", 0);
  // The expiry of 60 s lets the session outlive this connection. The second connect asks for no
  // clean start and takes the session over.
  Client first = connect("dup", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 60)},
                         true, w);
  Client second = connect("dup", MqttVersion::V5, {}, false);
  // The old connection gets one last frame, the DISCONNECT with reason 0x8E (session taken over),
  // and is then closed.
  auto old = first.out->take();
  EXPECT_TRUE(old.closing);
  EXPECT_TRUE(first.kick->fired);
  ASSERT_EQ(old.frames.size(), 1u);
  EXPECT_EQ(std::get<Disconnect>(decode_packet(old.frames[0], {})->packet).reason, 0x8E);
  // The old connection's end leaves the new owner alone.
  auto end = end_connection(broker(), "dup", first.serial, false);
  EXPECT_FALSE(end.will_now);
  // The late end of the first connection carries an old serial, so the session must still have its
  // sender, which belongs to the second.
  EXPECT_TRUE(session(second).sender);
  EXPECT_TRUE(watcher.publishes().empty());
}

TEST_F(BrokerFixture, ResumedSessionsResendWithDupAndFollowUpWithPubrel) {
  // A 3.1.1 client without a clean session: its session stays when the connection ends.
  Client c = connect("p", MqttVersion::V311, {}, false);
  subscribe_one(c, "q/#", 2);
  broker_sim_publish(broker(), message("q/1", "a", 1));
  broker_sim_publish(broker(), message("q/2", "b", 2));
  c.take();
  PubRec rec;
  // The second message has id 2. After its PUBREC the payload must not be sent again; only the
  // PUBREL is still owed.
  rec.pid = 2;
  handle_client_packet(broker(), c.id, c.serial, MqttPacket(rec));
  end_connection(broker(), c.id, c.serial, true);
  // Published while the client is away, so it was never sent and must later arrive without the dup
  // flag.
  broker_sim_publish(broker(), message("q/3", "c", 1));
  Client again;
  again.version = MqttVersion::V311;
  Connect con;
  con.version = MqttVersion::V311;
  con.client_id = "p";
  // Called directly, because connect() would throw away the packets that follow the CONNACK.
  auto r = accept_connect(broker(), con, again.out, again.kick);
  auto got = again.take();
  // The order on resumption is the CONNACK, then what was in flight by id (the first message again
  // with dup, the PUBREL for the second), and last what was queued meanwhile.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(std::get<ConnAck>(got[0]).session_present);
  EXPECT_TRUE(std::get<Publish>(got[1]).dup);
  EXPECT_EQ(std::get<PubRel>(got[2]).pid, 2);
  EXPECT_EQ(std::get<Publish>(got[3]).topic, "q/3");
  EXPECT_FALSE(std::get<Publish>(got[3]).dup);
  (void)r;
}

// ---- inbound packets

TEST_F(BrokerFixture, InboundAliasesAndTheirFaults) {
  Client pub = connect("pub");
  Client sub = connect("sub");
  subscribe_one(sub, "bench/#", 0);
  auto publish = [&](std::string topic, std::optional<std::uint32_t> alias) {
    Publish p;
    p.topic = std::move(topic);
    if (alias) p.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, *alias));
    return handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(p));
  };
  // The first packet ties alias 3 to the topic. The second has an empty topic, which the broker
  // fills in from the alias before it routes the message.
  EXPECT_EQ(publish("bench/sensors/flow", 3), PacketOutcome::Continue);
  EXPECT_EQ(publish("", 3), PacketOutcome::Continue);
  auto got = sub.publishes();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].topic, "bench/sensors/flow");
  EXPECT_EQ(publish("bench/x", 32), PacketOutcome::Continue);
  // 32 is the limit the CONNACK announces, so 33 is out of range, while 9 is in range but was
  // never tied to a topic. Both end the connection with reason 0x94.
  for (auto [topic, alias] : {std::pair{std::string("bench/x"), 33u}, std::pair{std::string(""), 9u}}) {
    pub.take();
    EXPECT_EQ(publish(topic, alias), PacketOutcome::EndWithWill);
    auto sent = pub.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<Disconnect>(sent[0]).reason, 0x94);
  }
}

TEST_F(BrokerFixture, QosTwoInboundDuplicatesAndUnknownPubrel) {
  Client pub = connect("pub");
  Client sub = connect("sub");
  subscribe_one(sub, "d", 2);
  Publish p;
  p.topic = "d";
  p.qos = QoS::ExactlyOnce;
  p.pid = 5;
  handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(p));
  // The same packet id again before its PUBREL is a repetition: it is answered like the first, but
  // routed only once.
  handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(p));
  auto acks = pub.take();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(std::get<PubRec>(acks[0]).reason, 0x00);
  EXPECT_EQ(sub.publishes().size(), 1u);
  PubRel rel;
  rel.pid = 5;
  handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(rel));
  // The first PUBREL has released the id, so the second finds nothing and is answered with 0x92,
  // packet identifier not found.
  handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(rel));
  auto comps = pub.take();
  ASSERT_EQ(comps.size(), 2u);
  EXPECT_EQ(std::get<PubComp>(comps[0]).reason, 0x00);
  EXPECT_EQ(std::get<PubComp>(comps[1]).reason, 0x92);
  // Nobody subscribed: 0x10.
  p.topic = "nobody";
  p.qos = QoS::AtLeastOnce;
  handle_client_packet(broker(), pub.id, pub.serial, MqttPacket(p));
  EXPECT_EQ(std::get<PubAck>(pub.take().at(0)).reason, 0x10);
}

TEST_F(BrokerFixture, RefusedQosAndRetainEndA5ConnectionAndAreDroppedFor311) {
  options.maximum_qos = 1;
  options.retain_available = false;
  Client watcher = connect("watcher");
  subscribe_one(watcher, "t", 0);
  struct Case {
    MqttVersion version;
    std::uint8_t qos;
    bool retain;
    std::optional<std::uint8_t> disconnect;  // else: the acknowledgement's type, or none for QoS 0
  };
  // Version 5 clients learn the limits from the CONNACK, so exceeding them at QoS 1 or 2 ends the
  // connection with a reason. At QoS 0 a retained message is dropped in silence and the connection
  // goes on.
  const std::vector<Case> cases = {
      {MqttVersion::V5, 2, false, 0x9B},
      {MqttVersion::V5, 1, true, 0x9A},
      {MqttVersion::V5, 0, true, std::nullopt},
      // 3.1.1 has no limits in its CONNACK and no codes in its acknowledgements: answered, dropped.
      {MqttVersion::V311, 2, false, std::nullopt},
      {MqttVersion::V311, 1, true, std::nullopt},
      {MqttVersion::V311, 0, true, std::nullopt},
  };
  int n = 0;
  for (const auto& k : cases) {
    const std::string what = fmt::format("case {}", n);
    // A new client for each case, because some cases end their connection.
    Client c = connect(fmt::format("c{}", n++), k.version);
    Publish p;
    p.topic = "t";
    p.qos = static_cast<QoS>(k.qos);
    p.retain = k.retain;
    // A QoS 0 packet has no packet id.
    p.pid = k.qos ? 1 : 0;
    const auto outcome = handle_client_packet(broker(), c.id, c.serial, MqttPacket(p));
    auto sent = c.take();
    if (k.disconnect) {
      EXPECT_EQ(outcome, PacketOutcome::EndWithWill) << what;
      ASSERT_EQ(sent.size(), 1u) << what;
      EXPECT_EQ(std::get<Disconnect>(sent[0]).reason, *k.disconnect) << what;
      continue;
    }
    EXPECT_EQ(outcome, PacketOutcome::Continue) << what;
    if (k.qos == 0) {
      EXPECT_TRUE(sent.empty()) << what;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << what;
    if (k.qos == 1) {
      // The sender is told of success although the message was dropped. Otherwise a 3.1.1 client
      // would keep sending it again.
      EXPECT_EQ(std::get<PubAck>(sent[0]).reason, 0x00) << what;
    } else {
      EXPECT_EQ(std::get<PubRec>(sent[0]).reason, 0x00) << what;
      // The QoS 2 flow completes as any other.
      PubRel rel;
      rel.pid = 1;
      EXPECT_EQ(handle_client_packet(broker(), c.id, c.serial, MqttPacket(rel)), PacketOutcome::Continue) << what;
      auto comp = c.take();
      ASSERT_EQ(comp.size(), 1u) << what;
      EXPECT_EQ(std::get<PubComp>(comp[0]).reason, 0x00) << what;
    }
  }
  // Nothing refused was routed or kept.
  EXPECT_TRUE(watcher.take().empty());
  EXPECT_TRUE(broker().retained.empty());
}

TEST_F(BrokerFixture, DisconnectSessionExpiryIsCappedAndCannotBeRaisedFromZero) {
  options.max_session_expiry_s = 300;
  // a connects with an expiry and b without one, which means 0. Both then ask for 3600 s in their
  // DISCONNECT.
  Client a = connect("a", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 60)});
  Client b = connect("b");
  for (Client* c : {&a, &b}) {
    Disconnect d;
    d.props.push_back(MqttProperty::integer(PropertyKind::SessionExpiryInterval, 3600));
    EXPECT_EQ(handle_client_packet(broker(), c->id, c->serial, MqttPacket(d)), PacketOutcome::EndWithoutWill);
    // Handling the DISCONNECT only records the new expiry; the session is kept or dropped when the
    // connection ends.
    end_connection(broker(), c->id, c->serial, false);
  }
  // 3600 is cut to the configured 300 for a. An expiry of 0 from the CONNECT cannot be raised, so
  // b's session is gone.
  EXPECT_EQ(session(a).session_expiry_s, 300u);
  EXPECT_FALSE(broker().sessions.contains("b"));
  auto rows = broker_status_rows(broker());
  ASSERT_EQ(rows.waiting.size(), 1u);
  EXPECT_EQ(rows.waiting[0].seconds, 300u);
}

TEST_F(BrokerFixture, WillsWithTheirDelayAndSessionExpiry) {
  Client watcher = connect("w");
  subscribe_one(watcher, "will/#", 0);
  Will w;
  w.topic = "will/a";
  w.payload = text_bytes("x");
  w.props.push_back(MqttProperty::integer(PropertyKind::WillDelayInterval, 30));
  // Session Expiry 0: the delayed will goes at once.
  Client now = connect("now", MqttVersion::V5, {}, true, w);
  auto e1 = end_connection(broker(), now.id, now.serial, true);
  // A will is not delayed beyond the end of its session, and with an expiry of 0 the session ends
  // together with the connection.
  ASSERT_TRUE(e1.will_now);
  // Session Expiry 60: the will waits 30 s; the session 60 s.
  Client later = connect("later", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 60)},
                         true, w);
  auto e2 = end_connection(broker(), later.id, later.serial, true);
  EXPECT_FALSE(e2.will_now);
  // One deadline for the will and one for the end of the session. The caller has to come back with
  // session_deadline_due at each.
  EXPECT_EQ(e2.deadlines.size(), 2u);
  auto rows = broker_status_rows(broker());
  ASSERT_EQ(rows.waiting.size(), 2u);
  EXPECT_EQ(rows.waiting[0], (SimWaitingRow{"later", 30, SimWaitKind::WillDue}));
  EXPECT_EQ(rows.waiting[1], (SimWaitingRow{"later", 60, SimWaitKind::SessionExpires}));
  // Not due yet: nothing happens.
  EXPECT_FALSE(session_deadline_due(broker(), "later", later.serial));
  // Moves the due time to the present instead of waiting 30 s. The will goes first and the session
  // stays until its own time has come.
  session(later).will_due = BrokerClock::now();
  EXPECT_TRUE(session_deadline_due(broker(), "later", later.serial));
  EXPECT_TRUE(broker().sessions.contains("later"));
  session(later).expires_at = BrokerClock::now();
  session_deadline_due(broker(), "later", later.serial);
  EXPECT_FALSE(broker().sessions.contains("later"));
}

// ---- status

TEST_F(BrokerFixture, StatusRowsAreSortedAndCountSecondsUp) {
  // The clients connect and leave in an order other than the expected one, so the rows are right
  // only if they are sorted.
  Client b = connect("b", MqttVersion::V311);
  Client a = connect("a");
  Client z = connect("z", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 10)});
  Client y = connect("y", MqttVersion::V5, {MqttProperty::integer(PropertyKind::SessionExpiryInterval, 10)});
  end_connection(broker(), z.id, z.serial, false);
  end_connection(broker(), y.id, y.serial, false);
  broker().client_roles["a"] = "JSON publisher";
  auto rows = broker_status_rows(broker());
  ASSERT_EQ(rows.clients.size(), 2u);
  EXPECT_EQ(rows.clients[0].client_id, "a");
  EXPECT_EQ(rows.clients[0].role, "JSON publisher");
  EXPECT_EQ(rows.clients[1].version, "3.1.1");
  ASSERT_EQ(rows.waiting.size(), 2u);
  // Slightly less than 10 s is left by now and is shown as 10. With equal times the client id
  // decides, so y comes before z.
  EXPECT_EQ(rows.waiting[0], (SimWaitingRow{"y", 10, SimWaitKind::SessionExpires}));
  EXPECT_EQ(rows.waiting[1], (SimWaitingRow{"z", 10, SimWaitKind::SessionExpires}));
}

TEST_F(BrokerFixture, RestartDropsSessionsKeepsRetainedAndReportsRestarting) {
  options.restart_delay_ms = 200;
  broker_sim_publish(broker(), message("keep", "1", 0, true));
  Client a = connect("a");
  Client b = connect("b", MqttVersion::V311);
  subscribe_one(a, "#", 0);
  broker_restart(broker());
  auto sa = a.out->take();
  EXPECT_TRUE(sa.closing);
  // A version 5 client is told the reason before the close. In 3.1.1 a server cannot send a
  // DISCONNECT, so b's channel just closes.
  ASSERT_EQ(sa.frames.size(), 1u);
  auto d = std::get<Disconnect>(decode_packet(sa.frames[0], {})->packet);
  EXPECT_EQ(d.reason, 0x8B);
  EXPECT_EQ(*reason_string_property(d.props), "broker restarting");
  auto sb = b.out->take();
  EXPECT_TRUE(sb.closing);
  EXPECT_TRUE(sb.frames.empty());
  EXPECT_TRUE(broker().sessions.empty());
  EXPECT_EQ(broker().index.size(), 0u);
  EXPECT_TRUE(broker_status_rows(broker()).restarting);
  // Longer than the restart delay of 200 ms, after which the broker reports normal running again.
  std::this_thread::sleep_for(250ms);
  auto rows = broker_status_rows(broker());
  EXPECT_FALSE(rows.restarting);
  // Retained messages survive the restart, unlike the sessions and their subscriptions.
  EXPECT_EQ(rows.retained_topics, std::vector<std::string>{"keep"});
}

TEST_F(BrokerFixture, TheStormStoresTwoHundredAndClearsThem) {
  retained_storm(broker(), true);
  ASSERT_EQ(broker().retained.size(), 200u);
  // at() throws for a missing topic, so this also checks that the numbers in the topic names have
  // three digits.
  auto payload = [&](const char* t) {
    const auto& p = broker().retained.at(t).payload;
    return std::string(p.begin(), p.end());
  };
  EXPECT_EQ(payload("bench/storm/sensor-000"), "{\"v\":0}");
  EXPECT_EQ(payload("bench/storm/sensor-028"), "{\"v\":3.6}");
  EXPECT_EQ(payload("bench/storm/sensor-199"), "{\"v\":36.3}");
  // Switching the storm off removes the stored topics, so the broker is left as it was before.
  retained_storm(broker(), false);
  EXPECT_TRUE(broker().retained.empty());
}

}  // namespace
}  // namespace mqtt::engine::sim
