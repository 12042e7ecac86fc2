// What mosquitto never sends, played by tests/peers/mqtt_fake_broker.py: malformed and
// oversized packets, AUTH, alias misuse, a Receive Maximum breach, broker DISCONNECTs and a
// broker that never answers. The fake broker's log shows the client's DISCONNECT.
#include <gtest/gtest.h>

#include <sstream>

#include "harness/engine_probe.hpp"
#include "korv_test/log_capture.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

struct FakeBroker {
  korv_test::TempDir dir{"mqtt-fake-broker"};
  korv_test::Process process;
  int port = 0;

  explicit FakeBroker(const std::string& script) {
    korv_test::write_file(dir / "script.json", script);
    korv_test::SpawnOptions o;
    o.stdout_file = dir / "broker.log";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_fake_broker.py", "--script",
                                  (dir / "script.json").string(), "--port-file", (dir / "port").string()},
                                 o);
    EXPECT_TRUE(korv_test::wait_for_file(dir / "port", 10s));
    port = std::stoi(korv_test::read_file(dir / "port"));
  }

  // The packets the client sent, in order.
  std::vector<Bytes> received() const {
    std::vector<Bytes> out;
    std::istringstream in(korv_test::read_file(dir / "broker.log"));
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("recv ")) continue;
      Bytes b;
      for (std::size_t i = 5; i + 1 < line.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      out.push_back(b);
    }
    return out;
  }

  // The reason code of the client's DISCONNECT, once it shows.
  std::optional<std::uint8_t> disconnect_reason() const {
    std::optional<std::uint8_t> reason;
    korv_test::wait_until(
        [&] {
          for (const auto& b : received())
            if (!b.empty() && b[0] == 0xE0) {
              reason = b.size() > 2 ? b[2] : 0;
              return true;
            }
          return false;
        },
        5s);
    return reason;
  }
};

constexpr const char* connack = "20 03 00 00 00";

std::string script(std::vector<std::string> sends, bool answer = true) {
  std::string s = "[{\"recv\": 1}";
  if (answer) s += fmt::format(", {{\"send\": \"{}\"}}", connack);
  for (const auto& step : sends) s += ", " + step;
  return s + ", {\"wait_close\": true}]";
}
std::string send(const std::string& hex) { return fmt::format("{{\"send\": \"{}\"}}", hex); }
std::string delay(int ms) { return fmt::format("{{\"delay_ms\": {}}}", ms); }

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
    c.configure(config);
    probe.send(cmd::Connect{"f", config});
    if (c.hold_acks) {
      ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
      probe.send(cmd::HoldAcks{"f", true});
    }
    ASSERT_TRUE(probe.wait_record("f", [&](auto& r) { return phase_is(r, c.phase) && r.last_error; }));
    auto r = probe.record("f");
    EXPECT_TRUE(r->last_error->text.starts_with(c.text)) << r->last_error->text;
    if (c.disconnect) {
      EXPECT_EQ(broker.disconnect_reason(), c.disconnect);
      EXPECT_EQ(r->last_error->kind, SessionErrorKind::Protocol);
      EXPECT_EQ(r->packets.back().packet_type, 14);
      EXPECT_EQ(r->packets.back().code, c.disconnect);
      EXPECT_TRUE(r->packets.back().problem);
    }
  }
}

TEST(MqttEngineFakeBroker, AProtocolFaultIsKeptAsTheLastDisconnectAndLoggedOnceWithTheConnection) {
  auto& log = korv_test::LogCapture::get();
  log.mark();
  FakeBroker broker(script({send("30 FF FF FF FF")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "fake", true);
  config.username = "korvel";
  config.password = SecretBytes(std::string("never-logged-pw"));
  probe.send(cmd::Connect{"fault-1", config});
  ASSERT_TRUE(probe.wait_record("fault-1", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting) && r.last_error; }));
  const auto r = probe.record("fault-1");
  ASSERT_TRUE(r->last_disconnect);
  EXPECT_EQ(r->last_disconnect->kind, SessionErrorKind::Protocol);
  EXPECT_EQ(r->last_disconnect->code, 0x81) << "the reason of the DISCONNECT this client sent";
  const std::string lines = log.since_mark();
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session connected"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session closed on a protocol fault"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "connection=fault-1"), 2u) << lines;
  EXPECT_NE(lines.find("then=reconnect attempt 1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("never-logged-pw"), std::string::npos);
}

TEST(MqttEngineFakeBroker, ARefusalIsLoggedOnceWithTheConnection) {
  auto& log = korv_test::LogCapture::get();
  log.mark();
  FakeBroker broker("[{\"recv\": 1}, {\"send\": \"20 03 00 87 00\"}, {\"wait_close\": true}]");
  EngineProbe probe;
  probe.send(cmd::Connect{"refused-1", broker_config(broker.port, "fake", true)});
  ASSERT_TRUE(probe.wait_record("refused-1", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  const std::string lines = log.since_mark();
  EXPECT_EQ(korv_test::count_of(lines, "MQTT connection refused"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "connection=refused-1"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "MQTT session connected"), 0u) << lines;
}

TEST(MqttEngineFakeBroker, ABrokerDisconnectNamesItsReasonString) {
  // DISCONNECT 0x87 with Reason String "go away": no retry.
  FakeBroker broker(script({send("E0 0C 87 0A 1F 00 07 67 6F 20 61 77 61 79")}));
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  auto r = probe.record("f");
  EXPECT_EQ(r->last_error->text, "the broker sent DISCONNECT 0x87 Not authorized · \"go away\"");
  EXPECT_EQ(r->last_error->kind, SessionErrorKind::BrokerDisconnect);
  EXPECT_EQ(r->last_error->code, 0x87);
  EXPECT_TRUE(r->last_error->no_retry);
  ASSERT_TRUE(r->broker_disconnect);
  EXPECT_EQ(r->broker_disconnect->reason_string, std::optional<std::string>("go away"));
}

TEST(MqttEngineFakeBroker, AnAliasSetThenUsedResolvesItsTopic) {
  FakeBroker broker(script({send("30 0A 00 03 61 2F 62 03 23 00 03 31"), send("30 07 00 00 03 23 00 03 32")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "fake", true);
  config.topic_alias_maximum = 5;
  probe.send(cmd::Connect{"f", config});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return r.topics.count("a/b") && r.topics.at("a/b").messages == 2; }));
  auto r = probe.record("f");
  const auto& last = r->packets.back();
  EXPECT_TRUE(last.topic_empty);
  EXPECT_EQ(last.topic, std::optional<std::string>("a/b"));
  EXPECT_EQ(last.summary, "2");
  EXPECT_EQ(r->topics.at("a/b").samples.back().value, 2.0);
}

TEST(MqttEngineFakeBroker, Qos2DuplicatesAndUnknownIdentifiers) {
  // PUBLISH QoS 2 id 7 twice before its PUBREL, then PUBREL 7, then PUBREL 9 (unknown) and
  // PUBREC 5 (nothing in flight).
  FakeBroker broker(script({send("34 09 00 03 61 2F 62 00 07 00 31"), send("3C 09 00 03 61 2F 62 00 07 00 31"), delay(300),
                            send("62 02 00 07"), send("62 02 00 09"), send("50 02 00 05"), delay(300)}));
  EngineProbe probe;
  probe.send(cmd::Connect{"f", broker_config(broker.port, "fake", true)});
  ASSERT_TRUE(probe.wait([&](const MqttSharedModel&) { return broker.received().size() >= 6; }));
  auto r = probe.record("f");
  EXPECT_EQ(r->topics.at("a/b").messages, 1u);
  std::vector<std::string> summaries;
  for (const auto& p : r->packets)
    if (p.packet_type == 3) summaries.push_back(p.summary);
  EXPECT_EQ(summaries, (std::vector<std::string>{"1", "duplicate of 7 · not delivered again"}));
  // CONNECT, PUBREC 7, PUBREC 7, PUBCOMP 7 (0), PUBCOMP 9 (0x92), PUBREL 5 (0x92).
  const auto sent = broker.received();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[1], (Bytes{0x50, 0x02, 0x00, 0x07}));
  EXPECT_EQ(sent[2], (Bytes{0x50, 0x02, 0x00, 0x07}));
  EXPECT_EQ(sent[3], (Bytes{0x70, 0x02, 0x00, 0x07}));
  EXPECT_EQ(sent[4], (Bytes{0x70, 0x03, 0x00, 0x09, 0x92}));
  EXPECT_EQ(sent[5], (Bytes{0x62, 0x03, 0x00, 0x05, 0x92}));
  EXPECT_EQ(r->inbound_in_flight, 0u);
}

TEST(MqttEngineFakeBroker, ASessionStuckInItsHandshakeIsAbortedByConnectAndBoundedAtShutdown) {
  // The broker takes the CONNECT and never answers; the session waits for its CONNACK.
  FakeBroker silent(script({}, false));
  auto probe = std::make_unique<EngineProbe>();
  auto config = broker_config(silent.port, "stuck", true);
  config.connect_timeout_ms = 60'000;
  probe->send(cmd::Connect{"s", config});
  ASSERT_TRUE(korv_test::wait_until([&] { return !silent.received().empty(); }, 10s));
  // A second Connect closes the old session's channel, waits 500 ms and aborts it: the old
  // connection is closed and the new session runs against another broker.
  FakeBroker next(script({}));
  const auto before = std::chrono::steady_clock::now();
  probe->send(cmd::Connect{"s", broker_config(next.port, "next", true)});
  ASSERT_TRUE(probe->wait_record("s", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 450ms);
  EXPECT_TRUE(korv_test::wait_until([&] { return silent.process.wait_for(0ms).has_value(); }, 10s));
  // Shutdown with a session that never answers: bounded by 1,200 ms for all sessions.
  FakeBroker silent_again(script({}, false));
  auto stuck = broker_config(silent_again.port, "stuck-again", true);
  stuck.connect_timeout_ms = 60'000;
  probe->send(cmd::Connect{"t", stuck});
  ASSERT_TRUE(korv_test::wait_until([&] { return !silent_again.received().empty(); }, 10s));
  const auto stopping = std::chrono::steady_clock::now();
  probe->stop();
  const auto took = std::chrono::steady_clock::now() - stopping;
  EXPECT_LE(took, 2500ms);
  EXPECT_GE(took, 1100ms);
}

TEST(MqttEngineFakeBroker, CommandsWhileReconnectingAreServedWithoutAConnection) {
  // The broker shuts down at once: the session waits 5 s for its next attempt.
  FakeBroker broker(script({send("E0 02 8B 00")}));
  EngineProbe probe;
  auto config = broker_config(broker.port, "waiting", true);
  config.reconnect_initial_ms = 5000;
  probe.send(cmd::Connect{"f", config});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting); }));
  probe.send(cmd::Publish{"f", Outgoing{"x/y", Bytes{1}, 1, false, {}}, 41});
  probe.send(cmd::Subscribe{"f", SubRequest{"x/#", {}, std::nullopt}});
  probe.send(cmd::HoldAcks{"f", true});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return r.acks_held && r.subscription_rows.size() == 1; }));
  auto r = probe.record("f");
  ASSERT_EQ(r->publish_rows.size(), 1u);
  EXPECT_EQ(r->publish_rows[0].row_id, 41u);
  EXPECT_EQ(r->publish_rows[0].outcome.kind, OutcomeKind::Failed);
  EXPECT_EQ(r->publish_rows[0].outcome.text, "not connected: nothing was sent");
  EXPECT_EQ(r->subscription_rows[0].identifier, std::optional<std::uint32_t>(1));
  EXPECT_EQ(r->subscription_rows[0].state, SubscriptionState::NotActive);
  probe.send(cmd::Disconnect{"f", false});
  ASSERT_TRUE(probe.wait_record("f", [](auto& r) { return phase_is(r, PhaseTag::Disconnected); }));
  // The error of the lost connection stays shown.
  EXPECT_EQ(probe.record("f")->last_error->text, "the broker sent DISCONNECT 0x8B Server shutting down");
  // The ended session refuses further commands.
  probe.send(cmd::HoldAcks{"f", false});
  EXPECT_TRUE(probe.wait([](const MqttSharedModel& m) { return !m.log.empty(); }));
  EXPECT_EQ(probe.log().back().text, "f is not connected: HoldAcks(false) was not sent");
}
