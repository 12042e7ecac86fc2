// A session's own Maximum Packet Size against mosquitto: the default one goes out in an MQTT
// 5.0 CONNECT, a packet above it is never held whole under either version (the 5.0 broker
// keeps it back, a 3.1.1 one sends it and the client reads past it), the session stays up,
// a dropped QoS 1 or 2 PUBLISH is still answered, and the topic table keeps only the start of a
// large payload, which a topic-map entry then reports as too large instead of reading its start.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/log_capture.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/engine/map_entry.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t mib = 1'048'576;

// A /proc/self/status figure in bytes ("VmRSS", "VmHWM").
std::uint64_t status_bytes(std::string_view field) {
  // A line looks like "VmRSS:   1234 kB". The colon must follow the name directly, so a longer
  // name with the same start doesn't match; stoull skips the blanks and stops at the unit, giving
  // 1234 * 1024 bytes. The result is 0 when no line matches.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// Starts the peak-RSS count afresh from the current RSS.
void reset_peak_rss() {
  // Writing 5 makes Linux set VmHWM back to the present RSS. The stream is a temporary, so the
  // write is flushed and the file closed by the end of the statement.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A session "b" with client id "big", subscribed to "big/#" on a broker of its own. Messages come
// from separate mosquitto_pub processes, so what the session's memory and records show is from
// receiving.
struct Subscriber {
  korv_test::TempDir dir{"mqtt-engine-packet-size"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;

  // Without a limit the session falls back on its default, 16 MiB in the checks below. Returns
  // when the subscription is granted, so no message is published too early.
  explicit Subscriber(bool mqtt5, std::optional<std::uint32_t> limit = std::nullopt) {
    auto config = broker_config(broker.port(), "big", mqtt5);
    config.maximum_packet_size = limit;
    SubOptions o;
    // The broker delivers at the lower of the publisher's and the subscription's QoS. Subscribing
    // at 2 lets the publisher's choice decide.
    o.qos = QoS::ExactlyOnce;
    config.subscriptions.push_back(SubRequest{"big/#", o, std::nullopt});
    probe.send(cmd::Connect{"b", config});
    EXPECT_TRUE(probe.wait_record("b", [](auto& r) {
      return !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
    }));
  }

  // mosquitto_pub sends the file's bytes as one message.
  void publish_file(const std::string& topic, std::size_t size, int qos = 0) {
    const auto path = dir / "payload.bin";
    {
      // Writes blocks of 64 KiB and cuts the last one: 65,537 bytes become 65,536 and 1. The block
      // closes the file before mosquitto_pub reads it, and the payload isn't built in memory,
      // which would disturb the peak measured by the test.
      std::ofstream out(path, std::ios::binary);
      const std::string block(64 * 1024, 'p');
      for (std::size_t left = size; left > 0; left -= std::min(left, block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
    }
    auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "5", "-q", std::to_string(qos), "-t", topic, "-f", path.string()},
        {}, 60s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }

  // The text is passed as a command-line argument, and Linux limits a single one to 128 KiB.
  // Larger payloads have to go through publish_file.
  void publish_text(const std::string& topic, const std::string& text) {
    auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "5", "-t", topic, "-m", text}, {}, 30s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
};

// Gives the first packet whose summary starts with the text, or null. The pointer is into r, so r
// has to stay alive while it is used.
const RecordedPacket* packet_with(const MqttSessionRecord& r, std::string_view summary_start) {
  for (const auto& p : r.packets)
    if (p.summary.starts_with(summary_start)) return &p;
  return nullptr;
}

}  // namespace

TEST(MqttEnginePacketSize, ASessionWithoutALimitDropsA20MibPublishAndStaysUp) {
  // 20 MiB is 20,971,520 bytes, well above the default limit of 16,777,216.
  constexpr std::size_t payload = 20 * mib;
  struct Case {
    std::string name;
    bool mqtt5;
    int qos;
    bool broker_sends;                 // a 3.1.1 broker has not been told the limit
    std::vector<std::string> answers;  // what the broker logs of the client's answer
  };
  const std::vector<Case> cases = {
      {"MQTT 5.0", true, 0, false, {}},
      {"MQTT 5.0 QoS 1", true, 1, false, {}},
      {"MQTT 3.1.1", false, 0, true, {}},
      {"MQTT 3.1.1 QoS 1", false, 1, true, {"Received PUBACK from big (Mid: 1"}},
      {"MQTT 3.1.1 QoS 2", false, 2, true, {"Received PUBREC from big (Mid: 1", "Received PUBCOMP from big (Mid: 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The PUBLISH to the client: fixed header (1 + 4 length bytes), topic "big/x" (2 + 5), the
    // packet identifier above QoS 0.
    const std::uint64_t packet = 1 + 4 + 2 + 5 + (c.qos > 0 ? 2 : 0) + payload;
    const std::string landed =
        fmt::format("the broker sent a packet of {} bytes, above this client's Maximum Packet Size of 16777216", packet);
    // A new broker and session for each case: the topics start empty, and the first message
    // delivered above QoS 0 has the id 1 that the answers name.
    Subscriber sub(c.mqtt5);
    auto before = sub.probe.record("b");
    ASSERT_TRUE(before && before->connect_request);
    // Only an MQTT 5.0 CONNECT has properties, so the limit must be found there and must be
    // missing under 3.1.1.
    const bool sent = std::find(before->connect_request->properties.begin(), before->connect_request->properties.end(),
                                MqttProperty::integer(PropertyKind::MaximumPacketSize, 16 * mib)) !=
                      before->connect_request->properties.end();
    EXPECT_EQ(sent, c.mqtt5);

    // The starting RSS is read after the session is up, so the comparison covers the receiving and
    // not the setup.
    const std::uint64_t rss = status_bytes("VmRSS");
    reset_peak_rss();
    sub.publish_file("big/x", payload, c.qos);
    // The small message marks the end: it is published after the large one is done, so its arrival
    // shows that the session goes on reading and needs no reconnect.
    sub.publish_text("big/after", "small");
    ASSERT_TRUE(sub.probe.wait_record("b", [](auto& r) { return r.topics.count("big/after") == 1; }, 60s));
    const std::uint64_t peak = status_bytes("VmHWM");
    // The allowance of 12 MiB is below the 20 MiB payload, so holding the packet whole even once
    // would go over it.
    EXPECT_LT(peak, rss + 12 * mib) << "peak " << peak << ", before " << rss;

    auto r = sub.probe.record("b");
    ASSERT_TRUE(r);
    EXPECT_TRUE(phase_is(*r, PhaseTag::Connected));
    EXPECT_EQ(r->reconnects, 0u);
    EXPECT_FALSE(r->last_error) << r->last_error->text;
    EXPECT_EQ(r->topics.count("big/x"), 0u);
    EXPECT_EQ(r->topics.at("big/after").last->payload, Bytes({'s', 'm', 'a', 'l', 'l'}));
    const RecordedPacket* dropped = packet_with(*r, landed);
    if (c.broker_sends) {
      ASSERT_TRUE(dropped);
      EXPECT_EQ(dropped->summary, landed + " \u00b7 dropped unread");
      EXPECT_EQ(dropped->packet_type, 3);
      EXPECT_TRUE(dropped->problem);
      EXPECT_TRUE(sub.probe.log_has(landed + " \u00b7 dropped unread"));
      // A dropped message must still be answered. QoS 1 needs its PUBACK and QoS 2 both PUBREC and
      // PUBCOMP, or the exchange would stay open at the broker.
      for (const auto& answer : c.answers) EXPECT_TRUE(sub.broker.wait_log(answer)) << answer;
      EXPECT_EQ(r->inbound_in_flight, 0u);
    } else {
      // The 5.0 broker was told the limit and doesn't send the packet, so there is nothing to
      // record as dropped.
      EXPECT_FALSE(dropped);
    }
  }
}

TEST(MqttEnginePacketSize, TheTopicTableKeepsTheFirst64KibOfAPayload) {
  struct Case {
    std::string name;
    std::size_t payload;
    std::size_t kept;
    std::uint64_t cut;
  };
  // The sizes sit around the edge: 65,536 bytes are kept whole, one more gives a cut of 1, and of
  // 3 MiB 3,080,192 bytes are cut. In each row kept and cut add up to the payload, and all are
  // below the packet limit.
  const std::vector<Case> cases = {
      {"small", 1000, 1000, 0},
      {"exactly 64 KiB", 65'536, 65'536, 0},
      {"one byte more", 65'537, 65'536, 1},
      {"3 MiB", 3 * mib, 65'536, 3 * mib - 65'536},
  };
  for (bool mqtt5 : {true, false}) {
    Subscriber sub(mqtt5);
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} v{}", c.name, mqtt5 ? 5 : 3));
      // The session is shared by the four sizes, so each gets its own topic; on a shared one the
      // wait would end on the message before.
      const std::string topic = "big/" + c.name;
      sub.publish_file(topic, c.payload);
      ASSERT_TRUE(sub.probe.wait_record("b", [&](auto& r) { return r.topics.count(topic) == 1; }, 60s));
      const auto r = sub.probe.record("b");
      const LastMessage& last = *r->topics.at(topic).last;
      EXPECT_EQ(last.payload.size(), c.kept);
      EXPECT_EQ(last.cut, c.cut);
      // The content is compared too, as a right length alone would not show that the kept bytes
      // are those of the payload.
      EXPECT_EQ(last.payload, Bytes(c.kept, 'p'));
    }
  }
}

TEST(MqttEnginePacketSize, AJsonPayloadKeptInPartIsTooLargeForAMapEntryNotNotJson) {
  // {"v":7,"pad":"xx…"} of exactly `size` bytes.
  auto json_of = [](std::size_t size) { return R"({"v":7,"pad":")" + std::string(size - 16, 'x') + R"("})"; };
  const std::string too_large = " is too large to evaluate: only its first 64 KiB are kept";
  struct Case {
    std::string name;
    std::size_t size;
    bool found;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"whole", 65'536, true, ""},
      {"one-byte-over", 65'537, false, "the payload of big/one-byte-over" + too_large},
      {"100kb", 100'000, false, "the payload of big/100kb" + too_large},
  };
  Subscriber sub(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string topic = "big/" + c.name;
    ASSERT_EQ(json_of(c.size).size(), c.size);
    sub.publish_text(topic, json_of(c.size));
    ASSERT_TRUE(sub.probe.wait_record("b", [&](auto& r) { return r.topics.count(topic) == 1; }, 60s));
    const auto r = sub.probe.record("b");
    // The message's own time serves as the present, so the reading doesn't depend on how long the
    // test takes.
    const std::int64_t now = r->topics.at(topic).last->time_ms;
    for (const std::string path : {"v", "$"}) {
      // In the cut payloads "v":7 still lies within the kept start and could be picked out. The
      // entry must refuse it all the same, with a note on the size and not on broken JSON.
      const MapEntryReading m = resolve_map_entry(r->topics, topic, path, now, 15'000);
      EXPECT_EQ(m.found, c.found) << path;
      // A missing note counts as empty, which is what the whole payload expects.
      EXPECT_EQ(m.note.value_or(""), c.note) << path;
      if (c.found && path == "v") {
        EXPECT_EQ(std::get<std::int64_t>(m.value), 7);
      }
      if (!c.found) {
        EXPECT_FALSE(m.json) << path;
      }
    }
  }
}

TEST(MqttEnginePacketSize, TheProfilesLimitHoldsForA311SessionAndItsDropIsRecordedAsItWas) {
  // 1 MiB is far below the default, so a 2 MiB payload is dropped only if the profile's own limit
  // is used. Under 3.1.1 the broker can't be told of it and sends the packet.
  constexpr std::uint32_t limit = 1'048'576;
  constexpr std::size_t payload = 2 * mib;
  Subscriber sub(false, limit);
  auto before = sub.probe.record("b");
  ASSERT_TRUE(before && before->connect_request);
  auto& log = korv_test::LogCapture::get();
  // The capture is shared by the process, so the mark leaves out what earlier tests and this
  // connection have logged.
  log.mark();
  sub.publish_file("big/x", payload, 1);
  sub.publish_text("big/after", "small");
  ASSERT_TRUE(sub.probe.wait_record("b", [](auto& r) { return r.topics.count("big/after") == 1; }, 60s));

  // The PUBLISH: fixed header (1 + 4 length bytes), topic "big/x" (2 + 5), packet identifier.
  const std::uint64_t packet = 1 + 4 + 2 + 5 + 2 + payload;
  const std::string why =
      fmt::format("the broker sent a packet of {} bytes, above this client's Maximum Packet Size of {}", packet, limit);
  auto r = sub.probe.record("b");
  ASSERT_TRUE(r);
  EXPECT_TRUE(phase_is(*r, PhaseTag::Connected));
  EXPECT_EQ(r->topics.count("big/x"), 0u);
  const RecordedPacket* dropped = packet_with(*r, why);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->summary, why + " \u00b7 dropped unread");
  EXPECT_EQ(dropped->packet_type, 3);
  // QoS and packet identifier are known although the packet wasn't kept, and the PUBACK checked
  // below needs that identifier.
  EXPECT_EQ(dropped->qos, 1);
  EXPECT_EQ(dropped->packet_id, std::optional<std::uint16_t>(1));
  EXPECT_EQ(dropped->direction, korv::PacketDirection::received);
  EXPECT_TRUE(dropped->problem);
  // None of the packet's bytes are stored; its size, the limit and the reason are held in dropped
  // instead.
  EXPECT_TRUE(dropped->bytes.empty());
  ASSERT_TRUE(dropped->dropped);
  EXPECT_EQ(dropped->dropped->size, packet);
  EXPECT_EQ(dropped->dropped->limit, limit);
  EXPECT_EQ(dropped->dropped->reason, why);
  // Bytes that were read past still count as received.
  EXPECT_GE(r->received_bytes, packet);
  EXPECT_TRUE(sub.probe.log_has(why + " \u00b7 dropped unread"));
  EXPECT_TRUE(sub.broker.wait_log("Received PUBACK from big (Mid: 1"));
  // korvel.log says so too, once, with the reason.
  const std::string logged = log.since_mark();
  // Exactly one entry: a packet this large arrives in many reads, and they must not each log the
  // drop.
  EXPECT_EQ(korv_test::count_of(logged, "MQTT packet dropped unread"), 1u) << logged;
  EXPECT_EQ(korv_test::count_of(logged, why), 1u) << logged;
}
