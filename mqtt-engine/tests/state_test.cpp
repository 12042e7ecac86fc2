// The engine's pure parts: the packet ring and its byte cap, links, wake rules, the back-off
// table, payload numbers, summaries, framing, command notation and TLS configuration errors.
#include <gtest/gtest.h>

#include "mqtt/engine/certificate_texts.hpp"
#include "mqtt/engine/payload_number.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/property_lookup.hpp"
#include "session/capture.hpp"
#include "session/framing.hpp"
#include "session/session.hpp"
#include "shared/wake.hpp"
#include "transport/stream.hpp"
#include "transport/tls_names.hpp"

using namespace mqtt;
using namespace mqtt::engine;

namespace {

RecordedPacket packet(std::uint64_t number, std::size_t size, std::optional<std::uint64_t> link = std::nullopt) {
  RecordedPacket p;
  p.number = number;
  p.bytes.assign(size, 0x30);
  p.link = link;
  p.packet_type = 3;
  return p;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(MqttEngineState, ThePacketRingKeepsItsCountAndByteLimits) {
  MqttSessionRecord r;
  r.packet_limit = 3;
  for (std::uint64_t n = 1; n <= 4; ++n) store_packet(r, packet(n, 10), 1000);
  ASSERT_EQ(r.packets.size(), 3u);
  EXPECT_EQ(r.packets.front().number, 2u);
  EXPECT_EQ(r.packet_bytes, 30u);
  EXPECT_EQ(r.received_packets, 4u);
  EXPECT_EQ(r.received_bytes, 40u);
  EXPECT_EQ(r.received_publishes, 4u);
  // Over the byte cap the oldest go, but never the newest: one oversized packet stays alone.
  store_packet(r, packet(5, 2000), 1000);
  ASSERT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.packets.front().number, 5u);
  EXPECT_EQ(r.packet_bytes, 2000u);
  store_packet(r, packet(6, 10), 1000);
  ASSERT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.packets.front().number, 6u);
  EXPECT_EQ(r.packet_bytes, 10u);
}

TEST(MqttEngineState, AnAnswerLinksItsRequestWhileTheRequestIsKept) {
  MqttSessionRecord r;
  r.packet_limit = 3;
  store_packet(r, packet(1, 5), 1000);
  store_packet(r, packet(2, 5, 1), 1000);
  EXPECT_EQ(r.packets[0].link, std::optional<std::uint64_t>(2));
  store_packet(r, packet(3, 5), 1000);
  store_packet(r, packet(4, 5), 1000);  // packet 1 leaves
  store_packet(r, packet(5, 5, 1), 1000);
  EXPECT_EQ(r.packets.back().link, std::optional<std::uint64_t>(1));
  for (const auto& p : r.packets) EXPECT_NE(p.link, std::optional<std::uint64_t>(5));
}

TEST(MqttEngineState, ThePerPacketFieldsAndTheProblemRule) {
  struct Case {
    MqttPacket packet;
    bool problem;
    std::optional<std::uint8_t> code;
    std::uint8_t qos;
  };
  SubAck refused;
  refused.codes = {0x80, 0x00};
  SubAck granted;
  granted.codes = {0x00, 0x80};
  Disconnect with_will;
  with_will.reason = 0x04;
  PubAck nack;
  nack.reason = 0x10;
  Subscribe sub;
  sub.filters.push_back(SubscribeFilter{"a/#", SubOptions{QoS::ExactlyOnce}});
  const std::vector<Case> cases = {
      {MqttPacket(refused), true, 0x80, 255},      {MqttPacket(granted), false, 0x00, 255},
      {MqttPacket(with_will), true, 0x04, 255},    {MqttPacket(Disconnect{}), false, 0x00, 255},
      {MqttPacket(nack), false, 0x10, 255},        {MqttPacket(sub), false, std::nullopt, 2},
      {MqttPacket(PingReq{}), false, std::nullopt, 255},
  };
  for (const auto& c : cases) {
    const RecordedPacket p = describe_packet(c.packet, korv::PacketDirection::sent, MqttVersion::V5);
    EXPECT_EQ(p.problem, c.problem) << int(p.packet_type);
    EXPECT_EQ(p.code, c.code) << int(p.packet_type);
    EXPECT_EQ(p.qos, c.qos) << int(p.packet_type);
  }
  Publish p;
  p.qos = QoS::AtLeastOnce;
  p.pid = 9;
  p.retain = true;
  const RecordedPacket rp = describe_packet(MqttPacket(p), korv::PacketDirection::received, MqttVersion::V311);
  EXPECT_EQ(rp.packet_id, std::optional<std::uint16_t>(9));
  EXPECT_TRUE(rp.retain);
  EXPECT_TRUE(rp.topic_empty);
  EXPECT_EQ(rp.version, MqttVersion::V311);
}

TEST(MqttEngineState, WakeRulesFollowVisibilityAndTheWatchedSet) {
  MqttSharedState shared;
  int wakes = 0;
  shared.changed.set_wake([&] { ++wakes; });
  auto take = [&] {
    const int n = wakes;
    wakes = 0;
    shared.changed.take();
    return n;
  };
  shared.publish([](MqttSharedModel& m) {
    MqttSessionRecord r;
    r.conn = "c";
    m.sessions.push_back(r);
  });
  shared.set_watched(std::set<std::string>{});
  // Traffic of an unwatched connection does not wake; a visible change and a log line do.
  update_record(shared, "c", [](MqttSessionRecord& r) { ++r.packet_counter; });
  EXPECT_EQ(take(), 0);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.phase = SessionPhase{PhaseTag::Connected}; });
  EXPECT_EQ(take(), 1);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.phase = SessionPhase{PhaseTag::Connected, 0, 0}; });
  EXPECT_EQ(take(), 0);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.last_error = SessionError{}; });
  EXPECT_EQ(take(), 1);
  push_log_line(shared, "c", "a line");
  EXPECT_EQ(take(), 1);
  // Reconnecting: its attempt and next-attempt time are seen; a broker DISCONNECT's arrival is.
  update_record(shared, "c", [](MqttSessionRecord& r) { r.phase = SessionPhase{PhaseTag::Reconnecting, 1, 5000}; });
  EXPECT_EQ(take(), 1);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.phase.next_attempt_ms = 6000; });
  EXPECT_EQ(take(), 1);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.phase.attempt = 2; });
  EXPECT_EQ(take(), 1);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.broker_disconnect = BrokerDisconnectInfo{}; });
  EXPECT_EQ(take(), 1);
  update_record(shared, "c", [](MqttSessionRecord& r) { r.last_error.reset(); });
  EXPECT_EQ(take(), 1);
  shared.set_watched(std::set<std::string>{"c"});
  update_record(shared, "c", [](MqttSessionRecord& r) { ++r.packet_counter; });
  EXPECT_EQ(take(), 1);
  shared.set_watched(std::nullopt);
  update_record(shared, "c", [](MqttSessionRecord& r) { ++r.packet_counter; });
  EXPECT_EQ(take(), 1);
  // A wake with nobody taking it is kept once: further wakes are absorbed.
  update_record(shared, "c", [](MqttSessionRecord& r) { ++r.packet_counter; });
  update_record(shared, "c", [](MqttSessionRecord& r) { ++r.packet_counter; });
  EXPECT_EQ(take(), 1);
  const std::uint64_t before = shared.generation();
  EXPECT_FALSE(update_record(shared, "other", [](MqttSessionRecord&) {}));
  EXPECT_EQ(shared.generation(), before + 1);
  EXPECT_EQ(shared.read([](const MqttSharedModel& m) { return m.generation; }), before + 1);
  shared.changed.set_wake(nullptr);
}

TEST(MqttEngineState, TheLogKeepsItsLastLines) {
  MqttSharedState shared;
  for (int i = 1; i <= 201; ++i) push_log_line(shared, std::nullopt, std::to_string(i));
  shared.read([](const MqttSharedModel& m) {
    EXPECT_EQ(m.log.size(), 200u);
    EXPECT_EQ(m.log.front().text, "2");
    EXPECT_EQ(m.log.back().text, "201");
    EXPECT_FALSE(m.log.back().connection);
    EXPECT_GT(m.log.back().at_ms, 0u);
  });
}

TEST(MqttEngineState, TheBackOffTable) {
  struct Case {
    std::uint32_t attempt;
    std::uint64_t initial, max, delay;
  };
  for (const Case& c : {Case{1, 1000, 30000, 1000}, Case{2, 1000, 30000, 2000}, Case{3, 1000, 30000, 4000}, Case{4, 1000, 30000, 8000},
                        Case{5, 1000, 30000, 16000}, Case{6, 1000, 30000, 30000}, Case{40, 1000, 30000, 30000},
                        Case{3, 1000, 0, 1}, Case{5, 0, 30000, 0}, Case{30, ~0ull / 2, ~0ull, ~0ull}})
    EXPECT_EQ(reconnect_delay_ms(c.attempt, c.initial, c.max), c.delay) << c.attempt << " " << c.initial << " " << c.max;
}

TEST(MqttEngineState, PacketIdentifiersWrapAndSkipThoseInUse) {
  asio::io_context io;
  SessionContext s(io, "c", MqttSessionConfig{}, std::make_shared<MqttSharedState>(), std::make_shared<MqttEngineLimits>(),
                   std::make_shared<SessionInbox>());
  EXPECT_EQ(next_packet_id(s), 1);
  EXPECT_EQ(next_packet_id(s), 2);
  // Held by a message in flight, a SUBSCRIBE and an UNSUBSCRIBE waiting for their answers.
  s.inflight[3] = InflightPublish{};
  s.pending_subscribes[4] = 0;
  s.pending_unsubscribes[5] = "a/#";
  EXPECT_EQ(next_packet_id(s), 6);
  s.last_packet_id = 65534;
  EXPECT_EQ(next_packet_id(s), 65535);
  EXPECT_EQ(next_packet_id(s), 1);  // never 0
  // Every identifier taken: 1 all the same.
  for (std::uint32_t id = 1; id <= 65535; ++id) s.inflight[static_cast<std::uint16_t>(id)] = InflightPublish{};
  s.last_packet_id = 100;
  EXPECT_EQ(next_packet_id(s), 1);
}

TEST(MqttEngineState, TopicRatesOverThirtySeconds) {
  constexpr std::int64_t now = 1'000'000'000;
  struct Case {
    const char* what;
    std::vector<std::int64_t> arrivals;
    double rate;
  };
  std::vector<std::int64_t> busy, old_and_new;
  // 200 arrivals (a full ring) 50 ms apart: 20 a second, which a count over 30 s would cap at 200/30.
  for (int i = 0; i < 200; ++i) busy.push_back(now - 9'950 + 50 * i);
  // A full ring reaching back past the window: only its arrivals inside the window count.
  for (int i = 0; i < 200; ++i) old_and_new.push_back(now - 39'800 + 200 * i);
  const std::vector<Case> cases = {
      {"edges of the window", {now - 30'000, now - 29'999, now + 1}, 1.0 / 30.0},
      {"no arrivals", {}, 0.0},
      {"a full ring inside the window", busy, 20.0},
      {"a full ring older than the window", old_and_new, 150.0 / 30.0},
  };
  for (const auto& c : cases) {
    MqttSessionRecord s;
    s.topics["a"].arrivals.assign(c.arrivals.begin(), c.arrivals.end());
    EXPECT_NEAR(topic_rate_per_s(s, now), c.rate, 1e-9) << c.what;
  }
  MqttSessionRecord both;
  both.topics["a"].arrivals = {now - 1'000};
  both.topics["b"].arrivals = {now - 2'000, now - 1'000};
  EXPECT_NEAR(topic_rate_per_s(both, now), 3.0 / 30.0, 1e-9);
}

TEST(MqttEngineState, PayloadNumbers) {
  struct Case {
    std::string payload;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {"21.5\n", 21.5}, {"-3", -3.0}, {"1e3", 1000.0}, {" +7 ", 7.0}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"1e999", std::nullopt}, {"{\"ts\":1700000000,\"temp\":21.5}", 21.5}, {"{\"ts\":1700000000}", std::nullopt},
      {"{\"state\":\"on\",\"level\":3}", 3.0}, {"{\"a\":{\"b\":1}}", std::nullopt}, {"[1,2]", std::nullopt}, {"true", std::nullopt},
      {"{\"a\":1,}", std::nullopt}, {"{\"a\":1} x", std::nullopt}, {"", std::nullopt}, {"\xff\xfe", std::nullopt},
      {"{\"n\":-2,\"m\":5}", -2.0}, {"1.", 1.0}, {".5", 0.5}, {"e5", std::nullopt},
      // Unicode white space (no-break space, em space) is trimmed too.
      {"\xc2\xa0" "21.5\xe2\x80\x83", 21.5}, {"INFINITY", std::nullopt}, {"-NaN", std::nullopt},
      // Too small for a double is a finite number that rounds to zero; too large is infinite.
      {"1e-999", 0.0}, {"-1e-999", -0.0}, {"0.000001e-400", 0.0}, {"1e-99999999999999999999", 0.0}, {"1e-320", 1e-320},
      {"12345e-330", 0.0}, {"0.001e311", 1e308}, {"0.01e311", std::nullopt}, {"1e99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_number(text(c.payload)), c.number) << c.payload;
}

TEST(MqttEngineState, PacketSummaries) {
  Connect connect;
  connect.keep_alive = 60;
  PubAck ack;
  ack.pid = 7;
  PubAck nack = ack;
  nack.reason = 0x10;
  Publish cleared;
  cleared.retain = true;
  cleared.topic = "t";
  Publish empty;
  empty.topic = "t";
  Subscribe sub;
  sub.filters = {{"a/#", SubOptions{QoS::AtLeastOnce}}, {"b", SubOptions{}}};
  Disconnect bye;
  bye.reason = 0x8E;
  bye.props.push_back(MqttProperty::text(PropertyKind::ReasonString, "taken over"));
  struct Case {
    MqttPacket packet;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {connect, "empty client id · keep-alive 60 s"},
      {ack, "ack 7"},
      {nack, "ack 7 · 0x10 No matching subscribers"},
      {cleared, "empty · clears the retained message"},
      {empty, "empty"},
      {sub, "a/# · QoS 1, b · QoS 0"},
      {PingReq{}, "keep-alive 30 s"},
      {PingResp{}, ""},
      {bye, "Session taken over · \"taken over\""},
  };
  for (const auto& c : cases) EXPECT_EQ(mqtt_packet_summary(c.packet, std::nullopt, MqttVersion::V5, 30), c.summary);

  ConnAck accepted;
  accepted.session_present = true;
  SubAck suback;
  suback.codes = {0x00, 0x01, 0x80};
  Unsubscribe unsub;
  unsub.filters = {"a/#", "b"};
  UnsubAck unsuback;
  const std::vector<Case> v311 = {
      {accepted, "Connection Accepted · session present 1"},
      {suback, "Success, maximum QoS 0, Success, maximum QoS 1, Failure"},
      {unsub, "a/#, b"},
      {unsuback, ""},
  };
  for (const auto& c : v311) EXPECT_EQ(mqtt_packet_summary(c.packet, std::nullopt, MqttVersion::V311, 30), c.summary);

  // A PUBLISH that came with only a Topic Alias is previewed for the topic the caller resolved.
  Publish aliased;
  aliased.payload = Bytes{0x08, 0x01, 0x18, 0x02};
  const std::string sparkplug_topic = "spBv1.0/g1/NDATA/edge1";
  const std::string resolved = mqtt_packet_summary(aliased, sparkplug_topic, MqttVersion::V5, 30);
  EXPECT_EQ(resolved, payload_preview(aliased.payload, sparkplug_topic, 70));
  EXPECT_NE(resolved, mqtt_packet_summary(aliased, std::nullopt, MqttVersion::V5, 30));
}

TEST(MqttEngineState, CertificateDescriptionsNeverFail) {
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01, 0xFF};
  const CertificateInfo info = certificate_fingerprint_text(junk);
  EXPECT_TRUE(info.subject.empty());
  EXPECT_EQ(info.not_after_ms, 0);
  EXPECT_EQ(info.sha256_fingerprint.size(), 95u);
  EXPECT_EQ(info.der, junk);
}

TEST(MqttEngineState, APemBlockThatCannotBeReadIsPassedOver) {
  const std::string good =
      "-----BEGIN CERTIFICATE-----\n"
      "MIIBdzCCAR2gAwIBAgIUeU5ansIqZm+QDv19PW9XOU10D4cwCgYIKoZIzj0EAwIw\n"
      "EDEOMAwGA1UEAwwFYWZ0ZXIwIBcNMjYxMjMwMDkyOTI5WhgPMjEyNjEyMDYwOTI5\n"
      "MjlaMBAxDjAMBgNVBAMMBWFmdGVyMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n"
      "UUsWKLBPPd3PDwpAUkyS5nLbYcybC83SiBgweUjUnPIId94W49Tq78pwnyklKLDq\n"
      "I4z0uWvit4tLohYQEKn7D6NTMFEwHQYDVR0OBBYEFMw29jqEQc3VGAUGjEcsXkDU\n"
      "mBMeMB8GA1UdIwQYMBaAFMw29jqEQc3VGAUGjEcsXkDUmBMeMA8GA1UdEwEB/wQF\n"
      "MAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIhALE5DtY3sYemPUFGaHoFGStMXf+5n2+q\n"
      "qNelrqiIN4aRAiADD9B7f4Z8GFP0QpGCzLGgeTvpoUWQl/2QfL0DIox1KQ==\n"
      "-----END CERTIFICATE-----\n";
  const std::string unreadable = "-----BEGIN CERTIFICATE-----\n!!!!not base64!!!!\n-----END CERTIFICATE-----\n";
  const std::string unfinished = "-----BEGIN CERTIFICATE-----\nAAEC\n";
  struct Case {
    std::string pem;
    std::vector<std::string> subjects;
  };
  const std::vector<Case> cases = {
      {good, {"CN=after"}},
      {unreadable + good, {"CN=after"}},
      {good + unreadable + good, {"CN=after", "CN=after"}},
      {good + unfinished, {"CN=after"}},
      {unreadable, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> subjects;
    for (const auto& info : describe_pem_certificates(text(c.pem))) subjects.push_back(info.subject);
    EXPECT_EQ(subjects, c.subjects) << c.pem;
  }
}

TEST(MqttEngineState, Framing) {
  struct Case {
    Bytes bytes;
    std::uint64_t limit;
    std::optional<std::size_t> size;  // a whole packet of this size
    std::optional<PacketReadError::Kind> error;
  };
  const std::vector<Case> cases = {
      {{0xC0}, 100, std::nullopt, std::nullopt},
      {{0xD0, 0x00}, 100, 2, std::nullopt},
      {{0x30, 0x03, 0, 1}, 100, std::nullopt, std::nullopt},
      {{0x30, 0x80}, 100, std::nullopt, std::nullopt},
      {{0x30, 0xFF, 0xFF, 0xFF, 0xFF}, max_mqtt_packet, std::nullopt, PacketReadError::Kind::RemainingLengthTooLong},
      {{0x30, 0xFF, 0xFF, 0xFF, 0x7F}, max_mqtt_packet, std::nullopt, std::nullopt},
      {{0x30, 0x80, 0x01}, 100, std::nullopt, PacketReadError::Kind::TooLarge},
  };
  for (const auto& c : cases) {
    auto f = frame_bytes(c.bytes, c.limit);
    if (c.error) {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().kind, *c.error);
      continue;
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->has_value(), c.size.has_value());
    if (c.size && *f) {
      EXPECT_EQ((*f)->size(), *c.size);
    }
  }
  auto big = frame_bytes(Bytes{0x30, 0x80, 0x01}, 100);
  EXPECT_EQ(big.error().size, 131u);
}

// A dropped packet takes what is buffered of it now and the rest from the reads that follow;
// the bytes after it are kept, whichever read they arrive in.
TEST(MqttEngineState, ADroppedPacketIsReadPastWithoutBeingKept) {
  struct Case {
    std::string name;
    std::size_t buffered;  // of the dropped packet when it is dropped, after `rpos` bytes already framed
    std::size_t rpos;
    std::uint64_t size;
    std::vector<std::size_t> reads;  // chunk sizes that follow
    std::size_t kept_after;          // bytes of the chunks kept in the buffer
  };
  const std::vector<Case> cases = {
      {"all buffered", 10, 0, 10, {4}, 4},
      {"more buffered than the packet", 12, 3, 10, {}, 0},
      {"header only", 5, 0, 1000, {500, 495, 7}, 7},
      {"rest ends inside a read", 5, 2, 100, {90, 30}, 25},
      {"reads exactly the rest", 5, 0, 20, {15, 6}, 6},
  };
  asio::io_context io;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection conn(io);
    conn.rbuf.assign(c.rpos + c.buffered, 0xAA);
    conn.rpos = c.rpos;
    drop_packet(conn, c.size);
    const std::size_t left = c.buffered > c.size ? c.buffered - static_cast<std::size_t>(c.size) : 0;
    EXPECT_EQ(conn.rbuf.size() - conn.rpos, left);
    EXPECT_EQ(conn.skip, c.size > c.buffered ? c.size - c.buffered : 0);
    std::size_t kept = 0;
    for (std::size_t n : c.reads) kept += n - skip_read(conn, n);
    EXPECT_EQ(kept, c.kept_after);
    EXPECT_EQ(conn.skip, 0u);
  }
}

// The QoS and packet identifier a dropped PUBLISH is answered with, from its first bytes.
TEST(MqttEngineState, ADroppedPublishKeepsWhatItsAnswerNeeds) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint64_t size;
    std::optional<std::pair<int, int>> header;  // qos, pid; none while bytes are missing
  };
  const std::vector<Case> cases = {
      {"QoS 0", {0x30, 0x80, 0x80, 0x02}, 32772, std::pair{0, 0}},
      {"not a PUBLISH", {0x90, 0x80, 0x80, 0x02}, 32772, std::pair{0, 0}},
      {"QoS 1", {0x32, 0x80, 0x80, 0x02, 0x00, 0x01, 'a', 0x12, 0x34, 'x'}, 32772, std::pair{1, 0x1234}},
      {"QoS 2, one length byte", {0x34, 0x7F, 0x00, 0x02, 'a', 'b', 0x00, 0x07}, 129, std::pair{2, 7}},
      {"identifier half there", {0x32, 0x80, 0x80, 0x02, 0x00, 0x01, 'a', 0x12}, 32772, std::nullopt},
      {"topic length still to come", {0x32, 0x80, 0x80, 0x02, 0x00}, 32772, std::nullopt},
      {"topic longer than the packet", {0x32, 0x7F, 0xFF, 0xFF}, 129, std::pair{0, 0}},
      {"QoS 3", {0x36, 0x80, 0x80, 0x02, 0x00, 0x01, 'a', 0x12, 0x34}, 32772, std::pair{0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto h = dropped_header(c.bytes, c.size);
    ASSERT_EQ(h.has_value(), c.header.has_value());
    if (h) {
      EXPECT_EQ((std::pair<int, int>{h->qos, h->pid}), *c.header);
    }
  }
}

TEST(MqttEngineState, TheDebugNotationCountsBytes) {
  EXPECT_EQ(debug_notation(session_cmd::HoldAcks{true}), "HoldAcks(true)");
  EXPECT_EQ(debug_notation(session_cmd::Disconnect{false}), "Disconnect { with_will: false }");
  EXPECT_EQ(debug_notation(session_cmd::Unsubscribe{"a/#"}), "Unsubscribe(\"a/#\")");
  const std::string n = debug_notation(session_cmd::Publish{std::nullopt, Outgoing{"t", Bytes(1024, 'x'), 0, true, {}}});
  EXPECT_NE(n.find("payload: 1024 bytes"), std::string::npos) << n;
  EXPECT_EQ(n.find("xxx"), std::string::npos);
}

TEST(MqttEngineState, TlsConfigurationRefusals) {
  const std::string encrypted = "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIBvTBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQI\n-----END ENCRYPTED PRIVATE KEY-----\n";
  struct Case {
    TlsOptions options;
    std::string text;
  };
  TlsOptions empty_ca;
  empty_ca.ca = PemInline{};
  TlsOptions missing_ca;
  missing_ca.ca = PemFile{"/nonexistent/ca.pem"};
  TlsOptions half;
  half.client_key = PemInline{text(encrypted)};
  TlsOptions bad_pem;
  bad_pem.ca = PemInline{text("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n")};
  const std::vector<Case> cases = {
      {empty_ca, "CA: no certificate in the PEM"},
      {missing_ca, "cannot read /nonexistent/ca.pem: No such file or directory"},
      {half, "mutual TLS needs both a client certificate and its key"},
  };
  for (const auto& c : cases) {
    auto r = build_tls_client_config(c.options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.text);
    EXPECT_TRUE(r.error().no_retry);
    EXPECT_EQ(r.error().kind, SessionErrorKind::Local);
  }
  auto bad = build_tls_client_config(bad_pem);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text.starts_with("CA: not a PEM certificate (")) << bad.error().text;
  EXPECT_TRUE(build_tls_client_config(TlsOptions{}));
  // Names: DNS names and address literals pass; anything else is refused before any byte.
  EXPECT_TRUE(is_dns_name("broker.example"));
  EXPECT_TRUE(is_ip_literal("::1"));
  EXPECT_FALSE(is_dns_name("bad name"));
  EXPECT_FALSE(is_dns_name("-x.example"));
}
