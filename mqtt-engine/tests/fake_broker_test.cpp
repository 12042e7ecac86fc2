// What mosquitto never sends, played by tests/peers/mqtt_fake_broker.py: malformed and
// oversized packets, AUTH, alias misuse, a Receive Maximum breach, broker DISCONNECTs and a
// broker that never answers. The fake broker's log shows the client's DISCONNECT.
#include <gtest/gtest.h>

#include "harness/fake_broker.hpp"
#include "korv_test/log_capture.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// Makes a script step that pauses the broker; the doubled braces print as single ones, so
// delay(300) gives {"delay_ms": 300}.
std::string delay(int ms) { return fmt::format("{{\"delay_ms\": {}}}", ms); }

// One script and the way the session must end. The text is compared as a prefix of the error. An
// empty disconnect means that no DISCONNECT from the client is checked.
struct Case {
  std::string name;
  std::string script;
  std::function<void(MqttSessionConfig&)> configure;
  std::string text;
  std::optional<std::uint8_t> disconnect;  // the client's DISCONNECT reason, when it sends one
  PhaseTag phase = PhaseTag::Reconnecting;
  bool hold_acks = false;
};

}  // namespace

TEST(MqttEngineFakeBroker, ViolationsAndRefusals) {
  auto none = [](MqttSessionConfig&) {};
  // Passing false to script leaves out its accepting CONNACK, so these cases fail before a
  // connection exists and end in Failed. The size cases send only a header. In 80 89 7A the low
  // seven bits give 9 * 128 + 122 * 16384 = 2000000, and four header bytes make it 2000004. In 81
  // 80 80 08 they give 16777217, and five header bytes make it 16777222. The client must therefore
  // refuse on the announced length, without waiting for a body that never comes.
  const std::vector<Case> cases = {
      {"remaining length", script({send("30 FF FF FF FF")}), none, "Remaining Length has more than 4 bytes (Malformed Packet)", 0x81},
      {"too large", script({send("30 80 89 7A 00")}), [](auto& c) { c.maximum_packet_size = 1'048'576; },
       "the broker sent a packet of 2000004 bytes, above this client's Maximum Packet Size of 1048576", 0x95},
      {"too large for the default limit", script({send("30 81 80 80 08")}), none,
       "the broker sent a packet of 16777222 bytes, above this client's Maximum Packet Size of 16777216", 0x95},
      {"auth", script({send("F0 02 18 00")}), none,
       "the broker started enhanced authentication (AUTH), which this client does not support", 0x82},
      {"bad packet", script({send("60 02 00 01")}), none, "the broker sent a bad packet: ", 0x81},
      {"publish first", script({send("30 05 00 01 61 00 78")}, false), none, "PUBLISH before CONNACK", std::nullopt,
       PhaseTag::Failed},
      {"silence", script({}, false), [](auto& c) { c.connect_timeout_ms = 500; }, "no CONNACK in 500 ms", std::nullopt, PhaseTag::Failed},
      {"alias unset", script({send("30 07 00 00 03 23 00 04 32")}), [](auto& c) { c.topic_alias_maximum = 5; },
       "the broker used Topic Alias 4 before setting it", 0x94},
      {"alias above", script({send("30 0A 00 03 61 2F 62 03 23 00 09 31")}), [](auto& c) { c.topic_alias_maximum = 5; },
       "Topic Alias 9 is above this client's Topic Alias Maximum of 5", 0x94},
      {"no alias maximum", script({send("30 0A 00 03 61 2F 62 03 23 00 01 31")}), none,
       "Topic Alias 1 is above this client's Topic Alias Maximum of 0", 0x94},
      {"receive maximum",
       script({delay(700), send("32 09 00 03 61 2F 62 00 01 00 31"), send("32 09 00 03 61 2F 62 00 02 00 32"),
               send("32 09 00 03 61 2F 62 00 03 00 33")}),
       [](auto& c) { c.receive_maximum = 2; }, "the broker sent more than this client's Receive Maximum of 2 unacknowledged messages", 0x93,
       PhaseTag::Reconnecting, true},
      {"disconnect 8E", script({send("E0 02 8E 00")}), none, "the broker sent DISCONNECT 0x8E Session taken over", std::nullopt,
       PhaseTag::Failed},
      {"disconnect 8B", script({send("E0 02 8B 00")}), none, "the broker sent DISCONNECT 0x8B Server shutting down", std::nullopt,
       PhaseTag::Reconnecting},
      {"closed", script({{"{\"close\": true}"}}), none, "the broker closed the connection", std::nullopt, PhaseTag::Reconnecting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBroker broker(c.script);
    EngineProbe probe;
    auto config = broker_config(broker.port, "fake", true);
    // Runs before Connect is sent, since the limits it sets are part of the session's
    // configuration.
    c.configure(config);
    probe.send(cmd::Connect{"f", config});
    // Without held acknowledgements each PUBACK would free a place and the Receive Maximum of 2
    // would not be exceeded. The script's pause of 700 ms gives this command time to arrive before
    // the first message; the third one is then the breach.
    if (c.hold_acks) {
      ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
      probe.send(cmd::HoldAcks{"f", true});
    }
    // Waits for the error as well as the phase, since the checks below dereference it.
    ASSERT_TRUE(probe.wait_record("f", [&](auto& r) { return phase_is(r, c.phase) && r.last_error; }));
    auto r = probe.record("f");
    EXPECT_TRUE(r->last_error->text.starts_with(c.text)) << r->last_error->text;
    if (c.disconnect) {
      // Taken from what the broker received, so it proves that the DISCONNECT really left; the
      // record is checked separately below.
      EXPECT_EQ(broker.disconnect_reason(), c.disconnect);
      EXPECT_EQ(r->last_error->kind, SessionErrorKind::Protocol);
      // Type 14 is DISCONNECT. It must be the last packet listed, so nothing is recorded after the
      // client has given up the connection.
      EXPECT_EQ(r->packets.back().packet_type, 14);
      EXPECT_EQ(r->packets.back().code, c.disconnect);
      EXPECT_TRUE(r->packets.back().problem);
    }
  }
}

TEST(MqttEngineFakeBroker, AProtocolFaultIsKeptAsTheLastDisconnectAndLoggedOnceWithTheConnection) {
  auto& log = korv_test::LogCapture::get();
  // The log capture is shared by the tests in this process, so only lines written after this mark
  // are counted.
  log.mark();
  FakeBroker broker(script({send("30 FF FF FF FF")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "fake", true);
  config.username = "korvel";
  config.password = SecretBytes(std::string("never-logged-pw"));
  probe.send(cmd::Connect{"fault-1", config});
  ASSERT_TRUE(probe.wait_record("fault-1", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting) && r.last_error; }));
  const auto r = probe.record("fault-1");
  // The fault ended a session that was already connected, so it is kept as the last disconnect
  // too.
  ASSERT_TRUE(r->last_disconnect);
  EXPECT_EQ(r->last_disconnect->kind, SessionErrorKind::Protocol);
  EXPECT_EQ(r->last_disconnect->code, 0x81) << "the reason of the DISCONNECT this client sent";
  const std::string lines = log.since_mark();
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session connected"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session closed on a protocol fault"), 1u) << lines;
  // One line for the connection and one for the fault; a third would mean that the same event was
  // logged twice.
  EXPECT_EQ(korv_test::count_of(lines, "connection=fault-1"), 2u) << lines;
  // The closing line also says what follows, here the first attempt to reconnect.
  EXPECT_NE(lines.find("then=reconnect attempt 1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("never-logged-pw"), std::string::npos);
}

TEST(MqttEngineFakeBroker, ARefusalIsLoggedOnceWithTheConnection) {
  auto& log = korv_test::LogCapture::get();
  log.mark();
  // The CONNACK has a body of three bytes: no session present, reason 0x87 and an empty property
  // list. The broker then waits for the client to close.
  FakeBroker broker("[{\"recv\": 1}, {\"send\": \"20 03 00 87 00\"}, {\"wait_close\": true}]");
  EngineProbe probe;
  probe.send(cmd::Connect{"refused-1", broker_config(broker.port, "fake", true)});
  ASSERT_TRUE(probe.wait_record("refused-1", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  const std::string lines = log.since_mark();
  EXPECT_EQ(korv_test::count_of(lines, "MQTT connection refused"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "connection=refused-1"), 1u) << lines;
  // A refused session never counts as connected, so the connected line must be missing.
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session connected"), 0u) << lines;
}

TEST(MqttEngineFakeBroker, ARefusalBeforeTheFirstConnectionIsNotRetried) {
  // 0x88 Server unavailable may be retried, but never by a session that was not yet connected.
  FakeBroker broker("[{\"recv\": 1}, {\"send\": \"20 03 00 88 00\"}, {\"wait_close\": true}]");
  EngineProbe probe;
  probe.send(cmd::Connect{"busy", broker_config(broker.port, "fake", true)});
  // With the same kind of temporary trouble after a connection the session would be Reconnecting;
  // before the first one it stops in Failed.
  ASSERT_TRUE(probe.wait_record("busy", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  auto r = probe.record("busy");
  ASSERT_TRUE(r->last_error);
  EXPECT_EQ(r->last_error->kind, SessionErrorKind::Refused);
  EXPECT_EQ(r->last_error->code, 0x88);
  // The error itself is not marked as final. It is the missing first connection that prevents a
  // retry, not the reason code.
  EXPECT_FALSE(r->last_error->no_retry);
}

// What ends a first connection before its CONNACK is accepted: never retried, and no
// DISCONNECT is sent in this phase.
TEST(MqttEngineFakeBroker, HandshakeFailuresAndRefusals) {
  // One first answer of the broker and the error it must lead to. The no_retry mark tells a
  // refusal that is final from one that might pass later.
  struct Handshake {
    std::string name, script;
    bool v5;
    std::string text;
    SessionErrorKind kind;
    bool no_retry = false;
  };
  // The answer takes the place of the accepting CONNACK, so it is the first packet the client
  // sees.
  auto answer = [](const std::string& hex) { return script({send(hex)}, false); };
  // In the "bad password" bytes 0x86 is the reason and 06 the length of the properties: 1F is a
  // Reason String of 3 bytes, 62 61 64 or "bad". In 3.1.1 return code 4 is a bad user name or
  // password and final, while 3 is an unavailable server and is not.
  const std::vector<Handshake> cases = {
      {"too large", answer("30 80 89 7A 00"), true, "the packet is 2000004 bytes, above the Maximum Packet Size of 1048576",
       SessionErrorKind::Protocol},
      {"remaining length", answer("20 FF FF FF FF"), true, "Remaining Length has more than 4 bytes (Malformed Packet)",
       SessionErrorKind::Protocol},
      {"truncated connack", answer("20 01 00"), true, "the CONNACK does not decode: ", SessionErrorKind::Protocol},
      // Noise whose first byte reads as an UNSUBACK with bad flags is not named one.
      {"noise", answer("AE 03 5F 21 C4"), true, "the broker's first packet is no CONNACK and does not decode (first byte 0xAE)",
       SessionErrorKind::Protocol},
      {"closed", "[{\"recv\": 1}, {\"close\": true}]", true, "the broker closed the connection", SessionErrorKind::Network},
      {"bad password", answer("20 09 00 86 06 1F 00 03 62 61 64"), true, "CONNACK ", SessionErrorKind::Refused, true},
      {"server busy", answer("20 03 00 89 00"), true, "CONNACK ", SessionErrorKind::Refused, false},
      {"3.1.1 bad password", answer("20 02 00 04"), false, "CONNACK ", SessionErrorKind::Refused, true},
      {"3.1.1 unavailable", answer("20 02 00 03"), false, "CONNACK ", SessionErrorKind::Refused, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBroker broker(c.script);
    EngineProbe probe;
    auto config = broker_config(broker.port, "fake", c.v5);
    // Set for all the cases, though only "too large" reaches it.
    config.maximum_packet_size = 1'048'576;
    probe.send(cmd::Connect{"h", config});
    // The phase is Failed for network faults, broken packets and refusals alike, since none of
    // them follows an accepted connection.
    ASSERT_TRUE(probe.wait_record("h", [](auto& r) { return phase_is(r, PhaseTag::Failed) && r.last_error; }));
    auto r = probe.record("h");
    EXPECT_TRUE(r->last_error->text.starts_with(c.text)) << r->last_error->text;
    EXPECT_EQ(r->last_error->kind, c.kind);
    EXPECT_EQ(r->last_error->no_retry, c.no_retry);
    if (c.name == "bad password") {
      // The broker's own Reason String is put in quotes at the end of the error text.
      EXPECT_TRUE(r->last_error->text.ends_with(" \u00b7 \"bad\"")) << r->last_error->text;
    }
    if (c.kind == SessionErrorKind::Refused) {
      // A refused CONNACK is a problem at both levels, below 0x80 too; it answers the CONNECT.
      EXPECT_EQ(r->packets.back().packet_type, 2);
      EXPECT_TRUE(r->packets.back().problem);
      EXPECT_EQ(r->packets.back().link, std::optional<std::uint64_t>(1));
      // The link goes both ways: the CONNECT, packet 1, points to the CONNACK, packet 2.
      EXPECT_EQ(r->packets.front().link, std::optional<std::uint64_t>(2));
    }
    // 0xE0 is the first byte of a DISCONNECT, so no packet the broker received may start with it.
    for (const auto& b : broker.received()) EXPECT_NE(b.at(0), 0xE0);
  }
}

TEST(MqttEngineFakeBroker, AnAcceptingConnackSettlesTheLimits) {
  // Receive Maximum 0 counts as 1; Maximum QoS is taken; what is absent falls back.
  FakeBroker broker(script({send("20 08 00 00 05 21 00 00 24 01")}, false));
  // The CONNACK sent above carries 5 bytes of properties: 21 00 00 is Receive Maximum 0 and 24 01
  // is Maximum QoS 1.
  EngineProbe probe;
  auto config = broker_config(broker.port, "limits", true);
  // An unusual value, so that the limit checked below can only come from this setting and not from
  // a default.
  config.keep_alive_s = 17;
  probe.send(cmd::Connect{"n", config});
  ASSERT_TRUE(probe.wait_record("n", [](auto& r) { return phase_is(r, PhaseTag::Connected) && r.negotiated; }));
  // The CONNACK is not listed as a problem in spite of its Receive Maximum of 0.
  EXPECT_FALSE(probe.record("n")->packets.at(1).problem);
  const NegotiatedLimits n = *probe.record("n")->negotiated;
  EXPECT_EQ(n.receive_maximum, 1u);
  EXPECT_EQ(n.maximum_qos, 1u);
  EXPECT_EQ(n.client_id, "limits");
  // The CONNACK has no Server Keep Alive, so the client's own 17 s stays in force.
  EXPECT_EQ(n.keep_alive, 17u);
  // An absent Topic Alias Maximum means 0: the client may not send aliases at all.
  EXPECT_EQ(n.topic_alias_maximum, 0u);
  // An absent Maximum Packet Size means that the broker sets no limit, which is kept as an empty
  // value and not as a number.
  EXPECT_FALSE(n.maximum_packet_size);
  // The features count as available unless the broker says otherwise.
  EXPECT_TRUE(n.retain_available && n.wildcard_subscription_available && n.subscription_identifiers_available &&
              n.shared_subscription_available);
}

TEST(MqttEngineFakeBroker, APacketOverTheListsByteCapStaysAloneUntilTheNext) {
  // A 2,006-byte PUBLISH against a 1,000-byte cap, then a small one.
  std::string big = "30 D3 0F 00 01 61 00";
  // D3 0F encodes 83 + 15 * 128 = 2003 bytes: 4 for the topic "a" and the empty property list,
  // then 1999 of payload. With the 3 header bytes the packet has 2006.
  for (int i = 0; i < 1999; ++i) big += " 78";
  FakeBroker broker(script({send(big), delay(1500), send("30 05 00 01 61 00 79")}));
  MqttEngineLimits limits;
  // The cap is below the size of this one packet, so the list cannot meet it without becoming
  // empty.
  limits.max_packet_bytes = 1000;
  EngineProbe probe(limits);
  probe.send(cmd::Connect{"cap", broker_config(broker.port, "capped", true)});
  // The newest packet stays even when it alone is over the cap, while the CONNECT and the CONNACK
  // have been dropped for it. The script's pause of 1500 ms leaves time to see this state before
  // the next message.
  ASSERT_TRUE(probe.wait_record("cap", [](auto& r) { return r.packets.size() == 1 && r.packets[0].bytes.size() == 2006u; }));
  // Dropping packets does not renumber the rest, so links and numbers keep their meaning.
  EXPECT_EQ(probe.record("cap")->packets[0].number, 3u);
  ASSERT_TRUE(probe.wait_record("cap", [](auto& r) { return r.received_publishes == 2; }));
  auto r = probe.record("cap");
  ASSERT_EQ(r->packets.size(), 1u);
  // The small packet pushes the large one out, since both together are over the cap.
  EXPECT_EQ(r->packets[0].number, 4u);
  // Counts only what is still listed: 2 header bytes and 5 of body.
  EXPECT_EQ(r->packet_bytes, 7u);
  // The total of received bytes goes on counting dropped packets: the 5-byte CONNACK, the large
  // PUBLISH and the small one.
  EXPECT_EQ(r->received_bytes, 5u + 2006u + 7u);
}

TEST(MqttEngineFakeBroker, ABrokerDisconnectNamesItsReasonString) {
  // DISCONNECT 0x87 with Reason String "go away": no retry.
  FakeBroker broker(script({send("E0 0C 87 0A 1F 00 07 67 6F 20 61 77 61 79")}));
  // The DISCONNECT above has 12 bytes of body: the reason, a property length of 10, then 1F, a
  // two-byte length of 7 and the text.
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  // The session had been connected, yet reason 0x87 ends it in Failed, since a new attempt would
  // meet the same answer.
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  auto r = probe.record("f");
  EXPECT_EQ(r->last_error->text, "the broker sent DISCONNECT 0x87 Not authorized · \"go away\"");
  EXPECT_EQ(r->last_error->kind, SessionErrorKind::BrokerDisconnect);
  EXPECT_EQ(r->last_error->code, 0x87);
  EXPECT_TRUE(r->last_error->no_retry);
  // The decoded packet is kept beside the error, with the reason string unquoted.
  ASSERT_TRUE(r->broker_disconnect);
  EXPECT_EQ(r->broker_disconnect->reason_string, std::optional<std::string>("go away"));
}

TEST(MqttEngineFakeBroker, AnAliasSetThenUsedResolvesItsTopic) {
  // The first PUBLISH names a/b and sets alias 3 with property 23 00 03. The second has an empty
  // topic and only the alias, so its topic must come from the first.
  FakeBroker broker(script({send("30 0A 00 03 61 2F 62 03 23 00 03 31"), send("30 07 00 00 03 23 00 03 32")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "fake", true);
  // Without this the maximum is 0, and the first alias would already end the session.
  config.topic_alias_maximum = 5;
  probe.send(cmd::Connect{"f", config});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return r.topics.count("a/b") && r.topics.at("a/b").messages == 2; }));
  auto r = probe.record("f");
  const auto& last = r->packets.back();
  // The record keeps both facts: the topic was empty on the wire, and it resolves to a/b.
  EXPECT_TRUE(last.topic_empty);
  EXPECT_EQ(last.topic, std::optional<std::string>("a/b"));
  EXPECT_EQ(last.summary, "2");
  // The payload "2" reads as a number, so it also becomes a sample of the resolved topic.
  EXPECT_EQ(r->topics.at("a/b").samples.back().value, 2.0);
}

TEST(MqttEngineFakeBroker, APingreqFromTheBrokerIsListedAndRetainedCommandsAreMarked) {
  // PINGREQ (a client never gets one), then retained DCMDs with a payload to devices d and e,
  // then an empty retained DCMD to e, which clears e's retained command.
  const std::string d = "00 12 73 70 42 76 31 2E 30 2F 47 2F 44 43 4D 44 2F 6E 2F 64";
  const std::string e = "00 12 73 70 42 76 31 2E 30 2F 47 2F 44 43 4D 44 2F 6E 2F 65";
  // 31 is a PUBLISH at QoS 0 with the retain flag. The length 17 hex is 23: 20 bytes of topic, an
  // empty property list and 2 of payload. Without the payload it is 15 hex, or 21.
  FakeBroker broker(script({send("C0 00"), send("31 17 " + d + " 00 08 01"), send("31 17 " + e + " 00 08 01"), send("31 15 " + e + " 00")}));
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  // The second message for device e is the last in the script, so once it is counted the others
  // have been taken in too.
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) {
    return r.topics.count("spBv1.0/G/DCMD/n/e") && r.topics.at("spBv1.0/G/DCMD/n/e").messages == 2;
  }));
  auto r = probe.record("f");
  // The unexpected PINGREQ is listed as a problem but does not end the session.
  EXPECT_EQ(r->phase.tag, PhaseTag::Connected);
  std::vector<const RecordedPacket*> received;
  // Leaves out the CONNACK, type 2, so that the indexes below follow the four packets of the
  // script.
  for (const auto& p : r->packets)
    if (p.direction == korv::PacketDirection::received && p.packet_type != 2) received.push_back(&p);
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0]->packet_type, 12);
  EXPECT_EQ(received[0]->summary, "PINGREQ from the broker (not expected by a client)");
  EXPECT_TRUE(received[0]->problem);
  EXPECT_TRUE(received[1]->problem);  // a retained command with a payload
  EXPECT_TRUE(received[2]->problem);
  EXPECT_FALSE(received[3]->problem);  // the empty one only clears
  EXPECT_EQ(received[3]->summary, "DCMD e \u00b7 empty: clears a retained command");
  const TopicEntry& kept = r->topics.at("spBv1.0/G/DCMD/n/d");
  // No empty message came for device d, so its retained command stays marked.
  EXPECT_TRUE(kept.retained_present);
  EXPECT_TRUE(kept.retained_command);
  const TopicEntry& cleared = r->topics.at("spBv1.0/G/DCMD/n/e");
  // The empty message removes both marks of device e, though the topic itself stays with its two
  // messages.
  EXPECT_FALSE(cleared.retained_present);
  EXPECT_FALSE(cleared.retained_command);
}

TEST(MqttEngineFakeBroker, ANumberTooSmallForADoubleIsChartedAsZero) {
  // PUBLISH "n" with the payload 1e-999, then 1e999, which is no finite number.
  FakeBroker broker(script({send("30 0A 00 01 6E 00 31 65 2D 39 39 39"), send("30 09 00 01 6E 00 31 65 39 39 39")}));
  // The two payloads sent above lie beyond what a double can hold, in opposite directions: one is
  // too close to zero and one too large.
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  // Both messages are counted, whether or not their payload can be charted.
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return r.topics.count("n") && r.topics.at("n").messages == 2; }));
  auto r = probe.record("f");
  const auto& samples = r->topics.at("n").samples;
  // Only 1e-999 gives a sample, rounded to zero; 1e999 adds none, so no infinity reaches the
  // chart.
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples.front().value, 0.0);
}

TEST(MqttEngineFakeBroker, Qos2DuplicatesAndUnknownIdentifiers) {
  // PUBLISH QoS 2 id 7 twice before its PUBREL, then PUBREL 7, then PUBREL 9 (unknown) and
  // PUBREC 5 (nothing in flight).
  FakeBroker broker(script({send("34 09 00 03 61 2F 62 00 07 00 31"), send("3C 09 00 03 61 2F 62 00 07 00 31"), delay(300),
                            send("62 02 00 07"), send("62 02 00 09"), send("50 02 00 05"), delay(300)}));
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  // The condition looks at the broker and ignores the model: the six packets it must have received
  // are the CONNECT and the five answers.
  ASSERT_TRUE(probe.wait([&](const MqttSharedModel&) { return broker.received().size() >= 6; }));
  auto r = probe.record("f");
  // The duplicate, 3C with its DUP flag, comes before the PUBREL, so identifier 7 is still open
  // and the message is not delivered twice.
  EXPECT_EQ(r->topics.at("a/b").messages, 1u);
  std::vector<std::string> summaries;
  std::vector<bool> again;
  for (const auto& p : r->packets)
    if (p.packet_type == 3) summaries.push_back(p.summary), again.push_back(p.delivered_again);
  // The duplicate still gets a row of its own, so the list shows what came over the wire.
  EXPECT_EQ(summaries, (std::vector<std::string>{"1", "duplicate of 7 · not delivered again"}));
  EXPECT_EQ(again, (std::vector<bool>{false, true}));
  // CONNECT, PUBREC 7, PUBREC 7, PUBCOMP 7 (0), PUBCOMP 9 (0x92), PUBREL 5 (0x92).
  const auto sent = broker.received();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[1], (Bytes{0x50, 0x02, 0x00, 0x07}));
  // The duplicate is acknowledged again, as the broker may have missed the first PUBREC and would
  // otherwise go on sending.
  EXPECT_EQ(sent[2], (Bytes{0x50, 0x02, 0x00, 0x07}));
  // A success leaves out the reason code, so the body is only the two bytes of the identifier.
  EXPECT_EQ(sent[3], (Bytes{0x70, 0x02, 0x00, 0x07}));
  // 0x92 says that the identifier is not known. The PUBREL still gets its PUBCOMP, which lets the
  // broker finish the exchange.
  EXPECT_EQ(sent[4], (Bytes{0x70, 0x03, 0x00, 0x09, 0x92}));
  // The same answer for a PUBREC without a message in flight. The 2 in 0x62 is the fixed flag
  // value that PUBREL requires.
  EXPECT_EQ(sent[5], (Bytes{0x62, 0x03, 0x00, 0x05, 0x92}));
  // The PUBREL for 7 closed its exchange, and the unknown identifier 9 opened none.
  EXPECT_EQ(r->inbound_in_flight, 0u);
}

TEST(MqttEngineFakeBroker, ASessionStuckInItsHandshakeIsAbortedByConnectAndBoundedAtShutdown) {
  // The broker takes the CONNECT and never answers; the session waits for its CONNACK.
  FakeBroker silent(script({}, false));
  auto probe = std::make_unique<EngineProbe>();
  auto config = broker_config(silent.port, "stuck", true);
  // Far longer than the test, so that the timeout cannot end the session before the engine does.
  config.connect_timeout_ms = 60'000;
  probe->send(cmd::Connect{"s", config});
  // Once the CONNECT has arrived the session is surely waiting for its CONNACK, which is the state
  // to be tested.
  ASSERT_TRUE(korv_test::wait_until([&] { return !silent.received().empty(); }, 10s));
  // A second Connect closes the old session's channel, waits 500 ms and aborts it: the old
  // connection is closed and the new session runs against another broker.
  FakeBroker next(script({}));
  const auto before = std::chrono::steady_clock::now();
  probe->send(cmd::Connect{"s", broker_config(next.port, "next", true)});
  ASSERT_TRUE(probe->wait_record("s", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  // The lower bound shows that the old session got its time to close before it was aborted; it
  // lies 50 ms under the nominal 500 ms to allow for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 450ms);
  // The silent broker's process ends, which shows that the old connection was closed and not left
  // open.
  EXPECT_TRUE(korv_test::wait_until([&] { return silent.process.wait_for(0ms).has_value(); }, 10s));
  // Shutdown with a session that never answers: bounded by 1,200 ms for all sessions.
  FakeBroker silent_again(script({}, false));
  auto stuck = broker_config(silent_again.port, "stuck-again", true);
  stuck.connect_timeout_ms = 60'000;
  probe->send(cmd::Connect{"t", stuck});
  // As above, the new session must be in its handshake before the shutdown is timed.
  ASSERT_TRUE(korv_test::wait_until([&] { return !silent_again.received().empty(); }, 10s));
  const auto stopping = std::chrono::steady_clock::now();
  probe->stop();
  const auto took = std::chrono::steady_clock::now() - stopping;
  // The upper bound allows more than a second over the nominal limit for a slow machine. The lower
  // one shows that the stuck session used up the limit, so the shutdown did not end early for
  // another reason.
  EXPECT_LE(took, 2500ms);
  EXPECT_GE(took, 1100ms);
}

TEST(MqttEngineFakeBroker, CommandsWhileReconnectingAreServedWithoutAConnection) {
  // The broker shuts down at once: the session waits 5 s for its next attempt.
  FakeBroker broker(script({send("E0 02 8B 00")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "waiting", true);
  // The long wait gives the commands below time to run while there is no connection.
  config.reconnect_initial_ms = 5000;
  probe.send(cmd::Connect{"f", config});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting); }));
  // The last number is the caller's own id for the request, which comes back as the row id below.
  probe.send(cmd::Publish{"f", Outgoing{"x/y", Bytes{1}, 1, false, {}}, 41});
  probe.send(cmd::Subscribe{"f", SubRequest{"x/#", {}, std::nullopt}});
  // A rebirth request leaves its NCMD row.
  probe.send(cmd::Rebirth{"f", "g1", "n1", 42});
  // A filter wanted again keeps its place and identifier; a named identifier moves the next one on.
  SubOptions q1;
  // Different options for a filter that is already wanted: they must replace the old ones in the
  // same row.
  q1.qos = QoS::AtLeastOnce;
  probe.send(cmd::Subscribe{"f", SubRequest{"y/#", {}, 7}});
  // The identifiers run like this: x/# gets 1, y/# names 7 itself, x/# wanted again keeps 1, and
  // z/# takes 8, the next after the highest in use.
  probe.send(cmd::Subscribe{"f", SubRequest{"x/#", q1, std::nullopt}});
  probe.send(cmd::Subscribe{"f", SubRequest{"z/#", {}, std::nullopt}});
  // The filter was never wanted, so this must neither add a row nor take one away.
  probe.send(cmd::Unsubscribe{"f", "not/wanted"});
  // Sent last, so that its visible effect shows that the commands before it have been served.
  probe.send(cmd::HoldAcks{"f", true});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return r.acks_held && r.subscription_rows.size() == 3; }));
  auto r = probe.record("f");
  ASSERT_EQ(r->publish_rows.size(), 2u);
  EXPECT_EQ(r->publish_rows[0].row_id, 41u);
  EXPECT_EQ(r->publish_rows[0].outcome.kind, OutcomeKind::Failed);
  // The message is not kept for the next connection; the row fails at once and says so.
  EXPECT_EQ(r->publish_rows[0].outcome.text, "not connected: nothing was sent");
  EXPECT_EQ(r->publish_rows[1].row_id, 42u);
  EXPECT_EQ(r->publish_rows[1].topic, "NCMD n1");
  EXPECT_EQ(r->publish_rows[1].qos, 0u);
  EXPECT_EQ(r->publish_rows[1].outcome.text, "not connected: nothing was sent");
  EXPECT_EQ(r->subscription_rows[0].filter, "x/#");
  EXPECT_EQ(r->subscription_rows[0].identifier, std::optional<std::uint32_t>(1));
  EXPECT_EQ(r->subscription_rows[0].options, q1);
  // The wanted subscriptions are remembered without a connection but are not active.
  EXPECT_EQ(r->subscription_rows[0].state, SubscriptionState::NotActive);
  EXPECT_EQ(r->subscription_rows[1].identifier, std::optional<std::uint32_t>(7));
  EXPECT_EQ(r->subscription_rows[2].filter, "z/#");
  EXPECT_EQ(r->subscription_rows[2].identifier, std::optional<std::uint32_t>(8));
  // Ends the wait for the next attempt, so the session goes from Reconnecting to Disconnected
  // without connecting again.
  probe.send(cmd::Disconnect{"f", false});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Disconnected); }));
  // The error of the lost connection stays shown.
  EXPECT_EQ(probe.record("f")->last_error->text, "the broker sent DISCONNECT 0x8B Server shutting down");
  // The ended session refuses further commands.
  probe.send(cmd::HoldAcks{"f", false});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.log.empty(); }));
  // Holding acknowledgements was served while the session was reconnecting; once it has ended, the
  // same command is only logged.
  EXPECT_EQ(probe.log().back().text, "f is not connected: HoldAcks(false) was not sent");
}

// QoS 0 messages read in the same chunk as the one whose alias ends the session are all kept,
// in order, before the DISCONNECT this client sends.
TEST(MqttEngineFakeBroker, MessagesBeforeAFaultInTheSameReadAreKeptFirst) {
  // All four messages are in one send step, so they can come in one read. The last has an empty
  // topic and alias 4, which no earlier message has set.
  FakeBroker broker(script({send("30 07 00 03 61 2F 62 00 31 30 07 00 03 61 2F 62 00 32 30 07 00 03 61 2F 62 00 33 "
                                 "30 07 00 00 03 23 00 04 34")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "fake", true);
  // Alias 4 is within this maximum, so the fault is an alias that was never set and not one above
  // the limit.
  config.topic_alias_maximum = 5;
  probe.send(cmd::Connect{"f", config});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting) && r.last_error; }));
  EXPECT_EQ(broker.disconnect_reason(), std::optional<std::uint8_t>(0x94));
  const auto r = probe.record("f");
  // The checks below count back four packets from the end, which needs a list at least that long.
  ASSERT_GE(r->packets.size(), 4u);
  const auto tail = r->packets.end() - 4;
  std::vector<std::string> summaries;
  for (auto it = tail; it != r->packets.end() - 1; ++it) summaries.push_back(it->summary);
  EXPECT_EQ(summaries, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(r->packets.back().packet_type, 14);
  // The three messages and the DISCONNECT have consecutive numbers, so nothing was recorded
  // between them or lost.
  EXPECT_EQ(r->packets.back().number, tail->number + 3);
  // The fourth message has no topic to belong to and is not counted.
  EXPECT_EQ(r->topics.at("a/b").messages, 3u);
  EXPECT_EQ(r->received_publishes, 3u);
}

// QoS 0 and QoS 1 messages that come in one read are all kept, in order, before their PUBACKs,
// which go out together when the read is taken in: in the order of their messages, each linked
// both ways with the PUBLISH it answers.
TEST(MqttEngineFakeBroker, TheAcknowledgementsOfOneReadFollowItsMessagesInTheirOrder) {
  // Both versions are run because the bytes differ: a 5.0 PUBLISH has a property length that 3.1.1
  // lacks.
  for (const bool v5 : {true, false}) {
    SCOPED_TRACE(v5 ? "MQTT 5.0" : "MQTT 3.1.1");
    // Twelve messages on a/b, the payload its index; every third QoS 0, the others QoS 1 with
    // the identifier index + 1.
    std::string stream;
    std::vector<std::uint16_t> acked;
    for (int i = 0; i < 12; ++i) {
      // The indexes 2, 5, 8 and 11 are QoS 0, which leaves eight messages to acknowledge.
      const bool qos1 = i % 3 != 2;
      const std::string payload = std::to_string(i);
      std::string body = "00 03 61 2F 62";
      // The identifiers run up to 11, so the high byte is always 00.
      if (qos1) body += fmt::format(" 00 {:02X}", i + 1);
      if (v5) body += " 00";
      for (const char ch : payload) body += fmt::format(" {:02X}", static_cast<int>(ch));
      // The two-byte topic length and a/b take 5 bytes. Message 0 in 5.0 has 5 + 2 + 1 + 1 = 9,
      // and message 10 has 10 because its payload has two digits.
      const std::size_t length = 5 + (qos1 ? 2 : 0) + (v5 ? 1 : 0) + payload.size();
      stream += fmt::format("{:02X} {:02X} {} ", qos1 ? 0x32 : 0x30, length, body);
      if (qos1) acked.push_back(static_cast<std::uint16_t>(i + 1));
    }
    // The CONNACK is sent by hand because its form depends on the version; the one for 3.1.1 has
    // no properties. The whole stream goes out in one step, so that it can be read at once.
    FakeBroker broker(script({send(v5 ? connack : "20 02 00 00"), send(stream)}, false));
    EngineProbe probe;
    probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", v5)});
    // The CONNECT and the eight PUBACKs make nine sent packets.
    ASSERT_TRUE(probe.wait_record("f", [&](auto& r) { return r.sent_packets == 1 + acked.size(); }));
    // The broker gets the PUBACKs in the order of their messages.
    std::vector<Bytes> answers;
    // What the broker has logged may lag behind what the engine has counted as sent, so this is
    // polled too.
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          answers = broker.received();
          return answers.size() == 1 + acked.size();
        },
        10s));
    for (std::size_t k = 0; k < acked.size(); ++k)
      EXPECT_EQ(answers[1 + k], (Bytes{0x40, 0x02, 0x00, static_cast<std::uint8_t>(acked[k])})) << k;
    // CONNECT, CONNACK, the twelve PUBLISHes in their order, then the eight PUBACKs.
    const auto r = probe.record("f");
    // 2 + 12 + 8 = 22 packets, an exact count, so an extra or missing acknowledgement fails here
    // before the list is indexed.
    ASSERT_EQ(r->packets.size(), 2 + 12 + acked.size());
    std::vector<std::string> payloads;
    // The messages take the places 2 to 13. A PUBACK recorded among them would show up as a wrong
    // type.
    for (std::size_t i = 2; i < 14; ++i) {
      EXPECT_EQ(r->packets[i].packet_type, 3) << i;
      payloads.push_back(r->packets[i].summary);
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Links hold packet numbers and not indexes; subtracting the number of the first listed packet
    // turns one into the other.
    const std::uint64_t first = r->packets.front().number;
    for (std::size_t k = 0; k < acked.size(); ++k) {
      // The acknowledgements start at 14, after the CONNECT, the CONNACK and the twelve messages.
      const RecordedPacket& ack = r->packets[14 + k];
      EXPECT_EQ(ack.packet_type, 4) << k;
      EXPECT_EQ(ack.direction, korv::PacketDirection::sent) << k;
      EXPECT_EQ(ack.packet_id, std::optional<std::uint16_t>(acked[k])) << k;
      EXPECT_EQ(ack.summary, fmt::format("ack {}", acked[k]));
      ASSERT_TRUE(ack.link) << k;
      // Follows the link back to the PUBLISH; at() throws if it leads outside the list.
      const RecordedPacket& message = r->packets.at(*ack.link - first);
      EXPECT_EQ(message.packet_id, ack.packet_id) << k;
      EXPECT_EQ(message.link, std::optional<std::uint64_t>(ack.number)) << k;
    }
    // The QoS 0 messages count here as well, though they have no acknowledgement.
    EXPECT_EQ(r->topics.at("a/b").messages, 12u);
  }
}
