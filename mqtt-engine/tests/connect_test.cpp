// Sessions against mosquitto: CONNECT for both versions, the negotiated limits, refusals,
// the 3.1.1 note, the starred password, and the record across Connect and Remove.
#include <gtest/gtest.h>

#include <algorithm>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// Writes a password file holding the one user alice and returns the broker configuration that
// demands it, ready for the Mosquitto constructor. The tool's -c creates the file and -b takes the
// password from the command line, so nothing prompts. A failed run is only recorded, since ASSERT
// macros cannot be used in a function that returns a value. The directory must outlive the broker,
// which reads the file by its path.
std::string password_file(const korv_test::TempDir& dir) {
  const auto path = dir / "passwords";
  auto r = korv_test::run_capture({"mosquitto_passwd", "-c", "-b", path.string(), "alice", "s3cret"});
  EXPECT_EQ(r.status.code, 0) << r.err;
  return "allow_anonymous false\npassword_file " + path.string() + "\n";
}

// Returns the oldest listed packet of the type, or nullptr when there is none. The pointer leads
// into the record passed in, so it is good only while that record lives unchanged.
const RecordedPacket* first_of_type(const MqttSessionRecord& r, std::uint8_t type) {
  for (const auto& p : r.packets)
    if (p.packet_type == type) return &p;
  return nullptr;
}

}  // namespace

TEST(MqttEngineConnect, BothVersionsReachTheBrokerWithTheirLevelAndKeepAlive) {
  korv_test::TempDir dir("mqtt-engine-connect");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  // Both sessions run side by side in one engine, told apart by the connection ids "five" and
  // "three"; the last argument picks MQTT 5.0 or 3.1.1.
  probe.send(cmd::Connect{"five", broker_config(broker.port(), "engine-five", true)});
  probe.send(cmd::Connect{"three", broker_config(broker.port(), "engine-three", false)});
  EXPECT_TRUE(probe.wait_record("five", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_TRUE(probe.wait_record("three", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  // In mosquitto's log p is its own protocol number, 5 for MQTT 5.0 and 2 for 3.1.1; c1 is a clean
  // start and k60 the keep-alive in seconds. This checks what the broker understood, apart from
  // what the engine recorded.
  EXPECT_TRUE(broker.wait_log("as engine-five (p5, c1, k60)"));
  EXPECT_TRUE(broker.wait_log("as engine-three (p2, c1, k60)"));
  EXPECT_TRUE(broker.wait_log("Sending CONNACK to engine-five (0, 0)"));
  auto five = probe.record("five");
  ASSERT_TRUE(five);
  EXPECT_EQ(five->url, fmt::format("mqtt://127.0.0.1:{}", broker.port()));
  // The packets are indexed below, so too short a list must end the test here.
  ASSERT_GE(five->packets.size(), 2u);
  // The CONNECT is packet 1 and the CONNACK, packet 2, answers it.
  EXPECT_EQ(five->packets[0].packet_type, 1);
  EXPECT_EQ(five->packets[0].number, 1u);
  EXPECT_EQ(five->packets[0].link, std::optional<std::uint64_t>(2));
  EXPECT_EQ(five->packets[1].packet_type, 2);
  EXPECT_EQ(five->packets[1].link, std::optional<std::uint64_t>(1));
  EXPECT_EQ(five->packets[0].summary, "engine-five · keep-alive 60 s");
  EXPECT_EQ(five->packets[1].summary, "Success · session present 0");
  ASSERT_TRUE(five->connect_request);
  EXPECT_EQ(five->connect_request->keep_alive, 60);
  // Every change reached the views through the repaint notifier, at most once per 16 ms.
  EXPECT_GT(probe.repaints(), 0);
  // Only "five" is closed. The broker's log line shows that a DISCONNECT packet was sent and the
  // socket not merely dropped.
  probe.send(cmd::Disconnect{"five", false});
  EXPECT_TRUE(probe.wait_record("five", [](auto& r) { return phase_is(r, PhaseTag::Disconnected); }));
  EXPECT_TRUE(broker.wait_log("Received DISCONNECT from engine-five"));
}

TEST(MqttEngineConnect, BrokerLimitsBecomeTheNegotiatedLimits) {
  korv_test::TempDir dir("mqtt-engine-limits");
  // The limits travel as CONNACK properties, which only MQTT 5.0 has, so the session below uses
  // that version. Anonymous access is allowed because it gives no user name.
  korv_test::Mosquitto broker(dir.path(), "allow_anonymous true\nmax_keepalive 30\nmax_inflight_messages 5\nmax_topic_alias 3\n");
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  probe.send(cmd::Connect{"c", broker_config(broker.port(), "limits", true)});
  ASSERT_TRUE(probe.wait_record("c", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  auto r = probe.record("c");
  ASSERT_TRUE(r && r->negotiated);
  // The client asked for 60 s, but the Server Keep Alive in the CONNACK takes precedence, so 30 is
  // what both sides must use.
  EXPECT_EQ(r->negotiated->keep_alive, 30);
  EXPECT_EQ(r->negotiated->receive_maximum, 5);
  EXPECT_EQ(r->negotiated->topic_alias_maximum, 3);
  // The client named itself, so the broker assigns no identifier and the configured one stays.
  EXPECT_EQ(r->negotiated->client_id, "limits");
  ASSERT_TRUE(r->connack);
  EXPECT_EQ(r->connack->code, 0);
}

TEST(MqttEngineConnect, AWrongPasswordIsRefusedForGood) {
  korv_test::TempDir dir("mqtt-engine-refused");
  korv_test::Mosquitto broker(dir.path(), password_file(dir));
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  struct Case {
    bool v5;
    std::string text;
  };
  // The same refusal has a different number in each version: reason code 0x87 in 5.0 and return
  // code 5 in 3.1.1.
  for (const Case& c : {Case{true, "CONNACK 0x87 Not authorized"}, Case{false, "CONNACK 0x05 "}}) {
    SCOPED_TRACE(c.text);
    auto config = broker_config(broker.port(), c.v5 ? "wrong5" : "wrong3", c.v5);
    config.username = "alice";
    // The six bytes of this password are what the later checks count: six stars in the recorded
    // CONNECT and a length of 6 in the request.
    config.password = SecretBytes(std::string("not-it"));
    const std::string conn = c.v5 ? "v5" : "v3";
    probe.send(cmd::Connect{conn, config});
    // A refusal ends in Failed and not in Reconnecting, since the same credentials would be
    // refused again.
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    auto r = probe.record(conn);
    ASSERT_TRUE(r && r->last_error);
    EXPECT_TRUE(r->last_error->text.starts_with(c.text)) << r->last_error->text;
    EXPECT_EQ(r->last_error->kind, SessionErrorKind::Refused);
    EXPECT_TRUE(r->last_error->no_retry);
    EXPECT_EQ(r->last_error->code, c.v5 ? 0x87 : 5);
    // The refused CONNACK is a problem; the CONNECT shows the password only as stars.
    const RecordedPacket* connack = first_of_type(*r, 2);
    ASSERT_TRUE(connack);
    EXPECT_TRUE(connack->problem);
    const RecordedPacket* connect = first_of_type(*r, 1);
    ASSERT_TRUE(connect);
    DecodeOptions o;
    o.version = c.v5 ? MqttVersion::V5 : MqttVersion::V311;
    auto d = decode_packet(connect->bytes, o);
    ASSERT_TRUE(d);
    const auto& packet = std::get<Connect>(d->packet);
    ASSERT_TRUE(packet.password);
    // The stars keep the password's length, so the length fields around it still fit and the
    // recorded packet decodes.
    EXPECT_EQ(*packet.password, Bytes(6, '*'));
    std::string raw(connect->bytes.begin(), connect->bytes.end());
    // Searching the raw bytes also catches the password outside the field that the decoder reads.
    EXPECT_EQ(raw.find("not-it"), std::string::npos);
    EXPECT_EQ(r->connect_request->password, std::optional<std::uint64_t>(6));
  }
  // A refused client has no id yet in mosquitto's log.
  EXPECT_TRUE(broker.wait_log("Sending CONNACK to 127.0.0.1 (0, 135)"));
  // These are the two refusals in decimal: 135 is the 0x87 of the 5.0 session and 5 the code of
  // the 3.1.1 session.
  EXPECT_TRUE(broker.wait_log("Sending CONNACK to 127.0.0.1 (0, 5)"));
  // The right password connects.
  auto good = broker_config(broker.port(), "right", true);
  // The same broker and user with the right password show that the refusals came from the password
  // and not from the setup.
  good.username = "alice";
  good.password = SecretBytes(std::string("s3cret"));
  probe.send(cmd::Connect{"good", good});
  EXPECT_TRUE(probe.wait_record("good", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_TRUE(broker.wait_log("as right (p5, c1, k60, u'alice')"));
}

TEST(MqttEngineConnect, A311ProfileNotesThePropertiesItCannotSend) {
  korv_test::TempDir dir("mqtt-engine-note");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  auto config = broker_config(broker.port(), "noted", false);
  config.session_expiry_s = 60;
  // Two user properties show that the note names one entry for each property left out, repeats
  // included.
  config.user_properties = {{"a", "1"}, {"b", "2"}};
  probe.send(cmd::Connect{"n", config});
  ASSERT_TRUE(probe.wait_record("n", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  auto r = probe.record("n");
  ASSERT_TRUE(r);
  // All the unsent properties share one note, and the connection is made without them.
  EXPECT_EQ(r->notes, std::vector<std::string>{"MQTT 3.1.1 has no properties: Session Expiry Interval, User Property, User Property not sent"});
  EXPECT_TRUE(r->connect_request->properties.empty());
}

TEST(MqttEngineConnect, ASecondConnectRebuildsTheRecordInPlaceAndRemoveDeletesIt) {
  korv_test::TempDir dir("mqtt-engine-reconnect");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  probe.send(cmd::Connect{"a", broker_config(broker.port(), "first-a", true)});
  probe.send(cmd::Connect{"b", broker_config(broker.port(), "first-b", true)});
  ASSERT_TRUE(probe.wait_record("a", [](auto& r) { return phase_is(r, PhaseTag::Connected) && r.packets.size() >= 2; }));
  // Gives the first session a subscription row, so that the rebuilt record has something to lose.
  probe.send(cmd::Subscribe{"a", SubRequest{"x/#", {}, std::nullopt}});
  ASSERT_TRUE(probe.wait_record("a", [](auto& r) { return r.subscription_rows.size() == 1; }));
  probe.send(cmd::Connect{"a", broker_config(broker.port(), "second-a", true)});
  // The phase alone would not do here, as the old session was already Connected; the new client id
  // marks the rebuilt record. Index 0 shows that "a" kept its place before "b".
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) {
    return m.sessions.size() == 2 && m.sessions[0].conn == "a" && m.sessions[0].connect_request &&
           m.sessions[0].connect_request->client_id == "second-a" && m.sessions[0].packets.size() >= 2;
  }));
  auto a = probe.record("a");
  EXPECT_TRUE(a->subscription_rows.empty());
  // Packet numbering starts again at 1 with the rebuilt record.
  EXPECT_EQ(a->packets.front().number, 1u);
  EXPECT_TRUE(broker.wait_log("Received DISCONNECT from first-a"));
  EXPECT_TRUE(broker.wait_log("as second-a"));
  probe.send(cmd::Remove{"a"});
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.sessions.size() == 1 && m.sessions[0].conn == "b"; }));
  // One command goes to a connection just removed and one to an id that never existed; both must
  // end as log lines.
  probe.send(cmd::HoldAcks{"a", true});
  probe.send(cmd::ClearPackets{"nobody"});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return m.log.size() >= 2; }));
  EXPECT_TRUE(probe.log_has("no connection a"));
  EXPECT_TRUE(probe.log_has("no connection nobody"));
  // A log line carries the id that the command named even when no such connection exists.
  for (const auto& line : probe.log()) EXPECT_TRUE(line.connection.has_value());
}

TEST(MqttEngineConnect, ACommandForAFailedSessionIsLoggedWithItsNotation) {
  EngineProbe probe;
  // Nothing listens on a free port, so the TCP connection fails before any MQTT packet is sent.
  auto config = broker_config(korv_test::free_port(), "nobody-listens", true);
  probe.send(cmd::Connect{"gone", config});
  // A first connection that fails is not tried again, so the phase is Failed.
  ASSERT_TRUE(probe.wait_record("gone", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  auto r = probe.record("gone");
  EXPECT_EQ(r->last_error->kind, SessionErrorKind::Network);
  EXPECT_TRUE(r->last_error->text.starts_with(fmt::format("127.0.0.1:{}: ", config.port))) << r->last_error->text;
  Outgoing m{"a/b", Bytes{1, 2, 3}, 1, false, {}};
  // The failed session still has its record, so the log says "is not connected", unlike the "no
  // connection" of an unknown id. The line spells out the command but gives the payload only by
  // its size.
  probe.send(cmd::Publish{"gone", m, 9});
  ASSERT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.log.empty(); }));
  EXPECT_EQ(probe.log().back().text,
            "gone is not connected: Publish { request: Some(9), message: Outgoing { topic: \"a/b\", payload: 3 bytes, qos: 1, "
            "retain: false, props: 0 } } was not sent");
}

TEST(MqttEngineConnect, ARemoveForAnUnknownIdIsLoggedAndStillWritesTheRecordList) {
  EngineProbe probe;
  // Read before the command is sent, so that exactly the writes it causes are counted.
  const std::uint64_t before = probe.shared().generation();
  probe.send(cmd::Remove{"ghost"});
  // One write for the log line, one for the record list, which has nothing to drop.
  EXPECT_TRUE(probe.wait([&](const MqttSharedModel& m) { return m.generation == before + 2; }));
  EXPECT_TRUE(probe.log_has("no connection ghost"));
  // The line is tied to "ghost" although no session of that name was ever made.
  EXPECT_EQ(probe.log().back().connection, std::optional<std::string>("ghost"));
  EXPECT_TRUE(probe.shared().read([](const MqttSharedModel& m) { return m.sessions.empty(); }));
}
