// Receiving from mosquitto: the QoS 1 and 2 exchanges, the topic table, held
// acknowledgements, retained messages, the bounded packet list and a flood kept in order.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/engine/payload_number.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// Members are built in the order they stand and destroyed in reverse: the broker starts inside the
// directory, the probe connects to the broker, and at the end the engine goes before the broker it
// talks to.
struct Receiver {
  korv_test::TempDir dir{"mqtt-engine-receive"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;

  // `qos` is the highest QoS the subscription asks for. With 2 a message arrives at the QoS it was
  // published with, with 0 each one arrives as a single PUBLISH without an answer, which keeps
  // packet counts easy to work out.
  explicit Receiver(std::uint8_t qos = 2) {
    auto config = broker_config(broker.port(), "recv", true);
    SubOptions o;
    o.qos = static_cast<QoS>(qos);
    config.subscriptions.push_back(SubRequest{"a/#", o, 7});
    probe.send(cmd::Connect{"r", config});
    // Returning only once the subscription is granted lets a test publish at once: a message sent
    // earlier would not be delivered. The check for an empty list comes first because the record
    // can exist before its first row does.
    EXPECT_TRUE(probe.wait_record("r", [](auto& r) {
      return !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
    }));
  }

  // Runs mosquitto_pub to its end, so at QoS 1 and 2 the broker has acknowledged the message on
  // return. The engine may not have received it yet, and callers still have to wait on the record.
  void publish(std::vector<std::string> args) {
    std::vector<std::string> argv = {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "5"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = korv_test::run_capture(argv, {}, 30s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }

  // Gives back a copy of the entry, taken from one snapshot of the record. An unknown connection
  // and an unknown topic both give nullopt.
  std::optional<TopicEntry> topic(const std::string& name) {
    auto r = probe.record("r");
    if (!r) return std::nullopt;
    auto it = r->topics.find(name);
    if (it == r->topics.end()) return std::nullopt;
    return it->second;
  }

  // Counts occurrences that do not overlap. The search moves on by the length of `text`, so `text`
  // must not be empty.
  std::size_t log_count(const std::string& text) {
    const std::string log = broker.log();
    std::size_t n = 0;
    for (std::size_t pos = 0; (pos = log.find(text, pos)) != std::string::npos; pos += text.size()) ++n;
    return n;
  }
};

}  // namespace

TEST(MqttEngineReceive, QosExchangesAndTheTopicTable) {
  Receiver rx;
  rx.publish({"-q", "1", "-t", "a/b", "-m", "21.5", "-D", "publish", "user-property", "k", "v"});
  // The second message waits for the first to arrive, because the packet list below is compared in
  // its exact order.
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.topics.count("a/b") == 1; }));
  EXPECT_TRUE(rx.broker.wait_log("Received PUBACK from recv (Mid: 1, RC:0)"));
  rx.publish({"-q", "2", "-t", "a/b", "-m", "{\"ts\":1700000000,\"temp\":22}"});
  EXPECT_TRUE(rx.broker.wait_log("Received PUBREC from recv (Mid: 2)"));
  // The text stops before the closing bracket, so it matches with or without a reason code after
  // the packet id.
  EXPECT_TRUE(rx.broker.wait_log("Received PUBCOMP from recv (Mid: 2"));
  // The message may be counted before its exchange has ended. Waiting for nothing in flight as
  // well makes sure that the PUBREL and PUBCOMP are in the list read below.
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.inbound_in_flight == 0 && r.topics.at("a/b").messages == 2; }));
  auto t = rx.topic("a/b");
  ASSERT_TRUE(t && t->last);
  EXPECT_EQ(t->messages, 2u);
  EXPECT_EQ(t->arrivals.size(), 2u);
  // Both payload forms give a sample: the plain text gives 21.5, and the JSON object gives 22 from
  // `temp`, not the 1700000000 of the `ts` that stands before it.
  ASSERT_EQ(t->samples.size(), 2u);
  EXPECT_EQ(t->samples[0].value, 21.5);
  EXPECT_EQ(t->samples[1].value, 22);
  EXPECT_EQ(t->last->subscription_ids, std::vector<std::uint32_t>{7});
  EXPECT_EQ(t->last->qos, 2);
  // The first message's user property, as its packet and its summary show.
  auto r = rx.probe.record("r");
  const RecordedPacket* first = nullptr;
  std::vector<std::uint8_t> types;
  for (const auto& p : r->packets) {
    types.push_back(p.packet_type);
    if (p.packet_type == 3 && !first) first = &p;
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->summary, "21.5");
  EXPECT_EQ(first->topic, std::optional<std::string>("a/b"));
  // On the wire a user property is a pair of strings, each after its two-byte length. The search
  // finds the key's `k`, the length 0x00 0x01 and the value `v`. The explicit 4 is needed because
  // the literal holds a zero byte, which would otherwise end it after `k`.
  EXPECT_EQ(std::string(first->bytes.begin(), first->bytes.end()).find("k\0\x01v", 0, 4) != std::string::npos, true);
  // CONNECT, CONNACK, SUBSCRIBE, SUBACK, PUBLISH, PUBACK, PUBLISH, PUBREC, PUBREL, PUBCOMP.
  EXPECT_EQ(types, (std::vector<std::uint8_t>{1, 2, 8, 9, 3, 4, 3, 5, 6, 7}));
  // Each answer is linked both ways with what it answers (a PUBREC, itself answered by the
  // PUBREL, then points on to that).
  for (const auto& p : r->packets) {
    // Types 4 and 9 are PUBACK and SUBACK, the answers that end their exchange, so the link back
    // has a single possible target.
    if (p.packet_type == 4 || p.packet_type == 9) {
      ASSERT_TRUE(p.link) << int(p.packet_type);
      // A link holds a packet number, not an index. Numbers run without gaps, so subtracting the
      // first kept number gives the place: the PUBACK is number 6 and links to 5, and 5 - 1 is
      // index 4, the first PUBLISH.
      const auto& asked = r->packets[*p.link - r->packets.front().number];
      EXPECT_EQ(asked.link, std::optional<std::uint64_t>(p.number));
    }
  }
  EXPECT_EQ(r->packets[6].link, std::optional<std::uint64_t>(8));  // the QoS 2 PUBLISH, answered by the PUBREC
  EXPECT_EQ(r->packets[7].link, std::optional<std::uint64_t>(9));
  EXPECT_EQ(r->packets[8].link, std::optional<std::uint64_t>(10));
  // The SUBACK's reason code 2 means that QoS 2 was granted.
  EXPECT_EQ(r->subscription_rows[0].code, std::optional<std::uint8_t>(2));
  EXPECT_EQ(r->received_publishes, 2u);
}

TEST(MqttEngineReceive, HeldAcknowledgementsGoOutWhenReleased) {
  Receiver rx;
  rx.probe.send(cmd::HoldAcks{"r", true});
  // The hold has to be in force before anything is published, or the first message could be
  // acknowledged on arrival.
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.acks_held; }));
  rx.publish({"-q", "1", "-t", "a/held", "-m", "one"});
  rx.publish({"-q", "2", "-t", "a/held", "-m", "two"});
  // Both messages stay in flight while their answers are held, the QoS 1 one as well as the QoS 2
  // one.
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.inbound_in_flight == 2; }));
  // That nothing is sent cannot be waited for, so the pause gives an acknowledgement sent in spite
  // of the hold time to show up in the broker's log.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rx.log_count("Received PUBACK from recv"), 0u);
  EXPECT_EQ(rx.log_count("Received PUBREC from recv"), 0u);
  rx.probe.send(cmd::HoldAcks{"r", false});
  EXPECT_TRUE(rx.broker.wait_log("Received PUBACK from recv"));
  // A PUBCOMP only follows the broker's PUBREL, which only follows a PUBREC, so this one line
  // shows that the whole QoS 2 exchange ran after the release.
  EXPECT_TRUE(rx.broker.wait_log("Received PUBCOMP from recv"));
  EXPECT_TRUE(rx.probe.wait_record("r", [](auto& r) { return !r.acks_held && r.inbound_in_flight == 0; }));
}

TEST(MqttEngineReceive, ARetainedEmptyPayloadClearsTheRetainedFlag) {
  korv_test::TempDir dir("mqtt-engine-retained");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  auto pub = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "311"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(korv_test::run_capture(argv, {}, 30s).status.code, 0);
  };
  // Published before the engine connects, so the broker delivers it on subscribing as a stored
  // message with RETAIN set. QoS 1 makes mosquitto_pub wait for the broker's PUBACK, so the
  // message is in place by then.
  pub({"-r", "-q", "1", "-t", "ret/x", "-m", "kept"});
  EngineProbe probe;
  auto config = broker_config(broker.port(), "retainer", false);
  SubOptions o;
  o.qos = QoS::AtLeastOnce;
  config.subscriptions.push_back(SubRequest{"ret/#", o, 3});
  probe.send(cmd::Connect{"r", config});
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) { return r.topics.count("ret/x") && r.topics.at("ret/x").retained_present; }));
  // `-n` sends an empty payload, which together with `-r` removes the broker's stored message.
  // Subscribers still get the empty message, hence the count of 2 below.
  pub({"-r", "-n", "-t", "ret/x"});
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) { return r.topics.at("ret/x").messages == 2; }));
  auto r = probe.record("r");
  EXPECT_FALSE(r->topics.at("ret/x").retained_present);
  // The empty message went out at the default QoS 0, so no PUBACK follows it and the last packet
  // is the PUBLISH itself.
  EXPECT_EQ(r->packets.back().summary, "empty");  // a live delivery carries no RETAIN flag
  // Under 3.1.1 the subscription carries no identifier.
  EXPECT_FALSE(r->subscription_rows[0].identifier);
}

TEST(MqttEngineReceive, ThePacketListKeepsTheLast5000AndClearingKeepsTheNumbering) {
  Receiver rx(0);
  rx.publish({"-q", "0", "-t", "a/many", "-m", "x", "--repeat", "5000"});
  // The engine gets much longer than the default here because the whole burst has to pass through
  // broker and engine.
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.received_publishes == 5000; }, 60s));
  auto r = rx.probe.record("r");
  // Four packets of connecting and subscribing plus 5,000 messages make 5,004. The list holds
  // 5,000, so the first four fall out and numbers 5 to 5004 remain.
  EXPECT_EQ(r->packet_counter, 5004u);
  ASSERT_EQ(r->packets.size(), 5000u);
  EXPECT_EQ(r->packets.front().number, 5u);
  EXPECT_EQ(r->packets.back().number, 5004u);
  std::uint64_t bytes = 0;
  for (const auto& p : r->packets) bytes += p.bytes.size();
  // The running total has to give back the bytes of the packets that fell out, not just add those
  // of new ones.
  EXPECT_EQ(r->packet_bytes, bytes);
  rx.probe.send(cmd::ClearPackets{"r"});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.packets.empty(); }));
  EXPECT_EQ(rx.probe.record("r")->packet_bytes, 0u);
  rx.publish({"-q", "0", "-t", "a/after", "-m", "y"});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.packets.size() == 1; }));
  // Clearing empties the list but leaves the counter alone, so the next packet is 5005. Links hold
  // numbers, and a counter starting again would make them ambiguous.
  EXPECT_EQ(rx.probe.record("r")->packets.front().number, 5005u);
  // The arrival history has a limit of its own, 200 of the 5,000 here, and clearing the packets
  // does not touch it.
  EXPECT_EQ(rx.probe.record("r")->topics.at("a/many").arrivals.size(), 200u);
}

// Past the list's 5,000 packets, each new packet is kept in the buffer of one the list dropped:
// every kept packet still holds its own bytes, whatever the sizes of the packets before it.
TEST(MqttEngineReceive, AFullPacketListKeepsEachPacketsOwnBytes) {
  korv_test::TempDir dir("mqtt-engine-full-list");
  // A broker that queues every message for its subscriber, so none of the 6,500 is dropped.
  korv_test::Mosquitto broker(dir.path(), "allow_anonymous true\nmax_queued_messages 0\nmax_queued_bytes 0\n");
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  auto config = broker_config(broker.port(), "full", true);
  config.subscriptions.push_back(SubRequest{"a/#", SubOptions{}, std::nullopt});
  probe.send(cmd::Connect{"r", config});
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) {
    return !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
  }));
  // 1,500 more than the list holds, so that many message packets are dropped and replaced while
  // the rest arrive.
  constexpr int count = 6500;
  // The pad lengths rise and fall: 300, 1277, 2254, then 331 for i = 3. A short packet therefore
  // follows a long one, and old bytes left at its end would show. The letter changes from line to
  // line too, so neighbours cannot be mistaken for each other.
  const auto line = [](int i) {
    // Sizes from 300 to over 3,000 bytes, so a kept buffer is sometimes too small for the next.
    return fmt::format("{{\"n\":{},\"pad\":\"{}\"}}", i, std::string(300 + (i * 977) % 2900, static_cast<char>('a' + i % 26)));
  };
  std::string lines;
  for (int i = 0; i < count; ++i) lines += line(i) + "\n";
  korv_test::write_file(dir / "mixed.txt", lines);
  // The shell is there for the `<`; `-l` then sends each line of the file as one message over a
  // single connection.
  const std::string command = fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -V 5 -q 0 -t a/mixed -l < {}", broker.port(),
                                          (dir / "mixed.txt").string());
  ASSERT_EQ(korv_test::run_capture({"/bin/sh", "-c", command}, {}, 60s).status.code, 0);
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) { return r.received_publishes == count; }, 60s));
  const auto r = probe.record("r");
  ASSERT_EQ(r->packets.size(), 5000u);
  DecodeOptions options;
  options.version = MqttVersion::V5;
  // The oldest message still in the list is 6500 - 5000 = 1500. The packets of connecting and
  // subscribing are long gone, so every entry has to be a PUBLISH.
  int next = count - 5000;
  std::uint64_t bytes = 0;
  for (const RecordedPacket& p : r->packets) {
    bytes += p.bytes.size();
    auto d = decode_packet(p.bytes, options);
    ASSERT_TRUE(d) << "packet " << p.number;
    // The decoder reports how many bytes the packet took. A buffer with a longer packet's tail
    // still in it would hold more than that.
    ASSERT_EQ(d->size, p.bytes.size()) << "packet " << p.number;
    const auto* publish = std::get_if<Publish>(&d->packet);
    ASSERT_TRUE(publish) << "packet " << p.number;
    EXPECT_EQ(std::string(publish->payload.begin(), publish->payload.end()), line(next)) << "packet " << p.number;
    ++next;
  }
  EXPECT_EQ(next, count);
  EXPECT_EQ(r->packet_bytes, bytes);
}

TEST(MqttEngineReceive, SubscribeAndUnsubscribeWhileConnected) {
  Receiver rx;
  SubOptions o;
  o.qos = QoS::AtLeastOnce;
  rx.probe.send(cmd::Subscribe{"r", SubRequest{"b/#", o, 9}});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) {
    return r.subscription_rows.size() == 2 && r.subscription_rows[1].state == SubscriptionState::Granted;
  }));
  auto r = rx.probe.record("r");
  EXPECT_EQ(r->subscription_rows[1].identifier, std::optional<std::uint32_t>(9));
  // Code 1 is the granted QoS 1, which shows that this row took its own answer and not the QoS 2
  // of the first.
  EXPECT_EQ(r->subscription_rows[1].code, std::optional<std::uint8_t>(1));
  rx.publish({"-q", "1", "-t", "b/c", "-m", "7"});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.topics.count("b/c") == 1; }));
  // Only the identifier 9 is expected, since `b/c` matches `b/#` and not the first filter.
  EXPECT_EQ(rx.topic("b/c")->last->subscription_ids, std::vector<std::uint32_t>{9});
  rx.probe.send(cmd::Unsubscribe{"r", "a/#"});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.subscription_rows.size() == 1; }));
  r = rx.probe.record("r");
  EXPECT_EQ(r->subscription_rows[0].filter, "b/#");
  const auto& unsuback = r->packets.back();
  EXPECT_EQ(unsuback.packet_type, 11);
  // An UNSUBACK carries no filter on the wire, only a packet id and codes, so the topic shown must
  // come from the UNSUBSCRIBE it answers.
  EXPECT_EQ(unsuback.topic, std::optional<std::string>("a/#"));
  EXPECT_EQ(unsuback.summary, "Success");
  ASSERT_TRUE(unsuback.link);
  const auto& unsubscribe = r->packets[*unsuback.link - r->packets.front().number];
  EXPECT_EQ(unsubscribe.packet_type, 10);
  EXPECT_EQ(unsubscribe.summary, "a/#");
  EXPECT_TRUE(rx.broker.wait_log("Received UNSUBSCRIBE from recv"));
  // Messages on the dropped filter no longer arrive.
  rx.publish({"-q", "1", "-t", "a/b", "-m", "x"});
  // This message serves as a marker. It is published after the one on `a/b`, so once it has
  // arrived, an `a/b` message still being delivered would already be in the table.
  rx.publish({"-q", "1", "-t", "b/d", "-m", "y"});
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.topics.count("b/d") == 1; }));
  EXPECT_EQ(rx.probe.record("r")->topics.count("a/b"), 0u);
}

TEST(MqttEngineReceive, DisconnectWithWillPublishesTheWill) {
  Receiver rx;
  auto config = broker_config(rx.broker.port(), "willing", true);
  // The will's topic falls under `a/#`, so the first connection, `r`, is the one to receive it.
  config.will = WillSettings{"a/will", Bytes{'b', 'y', 'e'}, std::nullopt, std::nullopt, std::nullopt, false, true, 1};
  rx.probe.send(cmd::Connect{"w", config});
  ASSERT_TRUE(rx.probe.wait_record("w", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  rx.probe.send(cmd::Disconnect{"w", true});
  ASSERT_TRUE(rx.probe.wait_record("w", [](auto& r) { return phase_is(r, PhaseTag::Disconnected); }));
  // Reason code 0x04 asks the broker to publish the will. After a normal DISCONNECT with code 0
  // the broker throws the will away, and the wait below would time out.
  EXPECT_EQ(rx.probe.record("w")->packets.back().code, std::optional<std::uint8_t>(0x04));
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.topics.count("a/will") == 1; }));
  EXPECT_EQ(rx.topic("a/will")->last->payload, (Bytes{'b', 'y', 'e'}));
}

TEST(MqttEngineReceive, AFullTopicTableCountsWhatItRefuses) {
  korv_test::TempDir dir("mqtt-engine-topics");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  MqttEngineLimits limits;
  limits.max_topics = 2;
  limits.history_points = 3;
  EngineProbe probe(limits);
  auto config = broker_config(broker.port(), "tabled", true);
  config.subscriptions.push_back(SubRequest{"t/#", {}, std::nullopt});
  probe.send(cmd::Connect{"r", config});
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) { return r.subscription_rows[0].state == SubscriptionState::Granted; }));
  for (const char* topic : {"t/1", "t/2", "t/3"})
    for (const char* value : {"1", "2", "3", "4"}) {
      auto r = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-m", value});
      ASSERT_EQ(r.status.code, 0);
    }
  // All 3 x 4 = 12 messages count as received, including those on the topic that finds no room.
  ASSERT_TRUE(probe.wait_record("r", [](auto& r) { return r.received_publishes == 12; }));
  auto r = probe.record("r");
  EXPECT_EQ(r->topics.size(), 2u);
  // The counter counts messages, not topics: all four messages on `t/3` are refused, while the two
  // topics already in the table go on being updated.
  EXPECT_EQ(r->topics_refused, 4u);
  const auto& samples = r->topics.at("t/2").samples;
  // Four values go into a history of three points, so the oldest, 1, is pushed out and 2, 3 and 4
  // stay.
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples.front().value, 2.0);
  EXPECT_EQ(samples.back().value, 4.0);
}

// A QoS 0 flood with QoS 1 messages among it: every packet is numbered in the order it was
// captured, each QoS 1 message is answered after it, in the order of the messages, and the
// packet log, the value history and the last message of each topic keep the publishing order.
TEST(MqttEngineReceive, AFloodAmongAcknowledgedMessagesKeepsItsOrder) {
  Receiver rx(1);
  // The record ends with 4 + 3000 + 60 messages + 60 PUBACKs = 3,124 packets. That is under the
  // list's 5,000, so nothing drops out and counting can start at 0 for both topics.
  constexpr int flood = 3000, acked = 60;
  std::string lines;
  // The number stands at the start of the payload because the summary, from which it is read back,
  // shows only the start.
  for (int i = 0; i < flood; ++i) lines += fmt::format("{{\"n\":{},\"pad\":\"{}\"}}\n", i, std::string(200, 'x'));
  korv_test::write_file(rx.dir / "flood.txt", lines);
  lines.clear();
  for (int i = 0; i < acked; ++i) lines += fmt::format("{}\n", i);
  korv_test::write_file(rx.dir / "acked.txt", lines);
  const auto publish_lines = [&](const char* qos, const char* topic, const char* file) {
    const std::string command = fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -V 5 -q {} -t {} -l < {}", rx.broker.port(), qos,
                                            topic, (rx.dir / file).string());
    auto r = korv_test::run_capture({"/bin/sh", "-c", command}, {}, 60s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  };
  // Two publishers run at once so that the QoS 1 messages land among the flood. How they mix
  // differs from run to run, which is why the order is checked per topic and not across topics.
  std::thread acknowledged([&] { publish_lines("1", "a/acked", "acked.txt"); });
  publish_lines("0", "a/flood", "flood.txt");
  acknowledged.join();
  ASSERT_TRUE(rx.probe.wait_record("r", [](auto& r) { return r.received_publishes == flood + acked; }, 60s));
  auto r = rx.probe.record("r");
  ASSERT_FALSE(r->packets.empty());
  // The value of each topic's next PUBLISH: the first number its summary (the payload's start) shows.
  std::map<std::string, int> next;
  std::uint64_t last_ack = 0;
  for (std::size_t i = 0; i < r->packets.size(); ++i) {
    const RecordedPacket& p = r->packets[i];
    ASSERT_EQ(p.number, r->packets.front().number + i);
    // Numbered as captured: the capture clock runs forward along the numbers.
    if (i > 0) {
      // Equal times are allowed, since two packets can be captured within the same microsecond.
      ASSERT_GE(p.session_us, r->packets[i - 1].session_us) << "packet " << p.number;
    }
    if (p.packet_type != 3) continue;
    ASSERT_TRUE(p.topic);
    const auto digits = p.summary.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << p.summary;
    // The map starts each topic at 0. The expected value moves on whether or not this packet
    // matched, so a lost or swapped message shows from that point on.
    EXPECT_EQ(std::stoi(p.summary.substr(digits)), next[*p.topic]++) << *p.topic << " packet " << p.number;
    if (p.qos == 1) {
      // Its PUBACK comes after it, and after the PUBACKs of the messages before it.
      ASSERT_TRUE(p.link) << "packet " << p.number;
      ASSERT_GT(*p.link, p.number);
      // The link is checked against the list's end before it is used as an index.
      ASSERT_LT(*p.link - r->packets.front().number, r->packets.size());
      const RecordedPacket& ack = r->packets[*p.link - r->packets.front().number];
      EXPECT_EQ(ack.packet_type, 4);
      EXPECT_EQ(ack.direction, korv::PacketDirection::sent);
      EXPECT_EQ(ack.link, std::optional<std::uint64_t>(p.number));
      // PUBACKs have to leave in the order their messages came in, so their numbers must rise from
      // one QoS 1 message to the next.
      EXPECT_GT(ack.number, last_ack) << "packet " << p.number;
      last_ack = ack.number;
    }
  }
  EXPECT_EQ(next["a/flood"], flood);
  EXPECT_EQ(next["a/acked"], acked);
  for (const auto& [topic, count] : {std::pair{std::string("a/flood"), flood}, std::pair{std::string("a/acked"), acked}}) {
    const TopicEntry& e = r->topics.at(topic);
    EXPECT_EQ(e.messages, static_cast<std::uint64_t>(count)) << topic;
    ASSERT_TRUE(e.last) << topic;
    EXPECT_EQ(payload_number(e.last->payload), count - 1) << topic;
    ASSERT_FALSE(e.samples.empty()) << topic;
    EXPECT_EQ(e.samples.back().value, count - 1) << topic;
    // The history may have lost its oldest points, but what is left must rise by exactly one each
    // time up to count - 1, with no gap.
    for (std::size_t k = 1; k < e.samples.size(); ++k) EXPECT_EQ(e.samples[k].value, e.samples[k - 1].value + 1) << topic;
  }
}
