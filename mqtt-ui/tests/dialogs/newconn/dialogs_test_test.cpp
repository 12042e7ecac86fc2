// The connection test over synthetic session records and clocks: when it waits, how it
// fails, what a CONNACK gives, and what it sends.
#include <gtest/gtest.h>

#include "dialogs/newconn/connection_test.hpp"
#include "model/text/formats.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::MqttSessionRecord;
using mqtt::engine::PhaseTag;

// Feeds hand-made session records and times to the connection test and checks the state it
// reaches. Starting a test either fails at once or gives a running state and the command for a
// session. Polling then compares the running state with the session's record: it returns nothing
// while waiting, and otherwise the final failure or success. No network or real clock takes part,
// so a limit can be tried to the millisecond.
MqttSessionRecord record(PhaseTag phase) {
  MqttSessionRecord r;
  r.conn = "test:4";
  r.url = "mqtt://127.0.0.1:1883";
  r.phase.tag = phase;
  return r;
}

// The default identity and safety level stay as they are, so this form passes the send guard until
// a test changes them.
MqttConnectionForm valid() {
  MqttConnectionForm f = new_profile_with_defaults("bench");
  f.texts.name = "Line B";
  f.texts.url = "mqtt://127.0.0.1:1883";
  return f;
}

TEST(ConnectionTestPoll, WaitsAndFailsByTheRecord) {
  // The test starts at 1,000 ms, so the limit of 12,000 ms is reached at 13,000, which still
  // waits, and passed at 13,001, which fails. With no record the poll keeps waiting, however late
  // it is.
  const TestRunning running{"test:4", 1'000};
  struct Case {
    const char* name;
    std::optional<PhaseTag> phase;  // none: no record yet
    std::optional<std::string> error;
    std::int64_t now;
    std::optional<TestFailed> outcome;  // none: still waiting
  } cases[] = {
      {"no record long after", std::nullopt, std::nullopt, 1'000'000, std::nullopt},
      {"connecting, 12000 ms", PhaseTag::Connecting, std::nullopt, 13'000, std::nullopt},
      {"connecting, 12001 ms", PhaseTag::Connecting, std::nullopt, 13'001, TestFailed{"No CONNACK in 12 s", "mqtt://127.0.0.1:1883"}},
      {"refused", PhaseTag::Failed, "CONNACK 0x87 Not authorized", 1'200,
       TestFailed{"CONNACK 0x87 Not authorized", "mqtt://127.0.0.1:1883"}},
      {"engine wait over", PhaseTag::Reconnecting, "no CONNACK in 10000 ms", 11'100,
       TestFailed{"no CONNACK in 10000 ms", "mqtt://127.0.0.1:1883"}},
      {"ended without error", PhaseTag::Disconnected, std::nullopt, 1'200, TestFailed{"Not connected", "mqtt://127.0.0.1:1883"}},
  };
  for (const auto& c : cases) {
    std::optional<MqttSessionRecord> r;
    // Without a phase the poll gets a null record, as it would before the engine has made one.
    if (c.phase) {
      r = record(*c.phase);
      // The error text becomes the title of the failure word for word. A session that ended
      // without one gets "Not connected", and the detail is the URL either way.
      if (c.error) r->last_error = mqtt::engine::SessionError{*c.error, 0, {}, 0, false};
    }
    const auto outcome = connection_test_poll(running, r ? &*r : nullptr, c.now);
    if (!c.outcome) {
      EXPECT_FALSE(outcome) << c.name;
      continue;
    }
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(*outcome, ConnectionTestState(*c.outcome)) << c.name;
  }
}

TEST(ConnectionTestPoll, ConnackGivesSummaryDetailsBytesAndRows) {
  MqttSessionRecord r = record(PhaseTag::Connected);
  const TestRunning running{"test:4", 1'000};
  // Reads the record by reference, so changes made to it between calls count. A wrong outcome is
  // noted and an empty result returned, which lets the remaining checks run.
  auto succeeded = [&](std::int64_t now) {
    auto out = connection_test_poll(running, &r, now);
    EXPECT_TRUE(out && std::holds_alternative<TestSucceeded>(*out));
    return out ? std::get<TestSucceeded>(*out) : TestSucceeded{};
  };
  // The record has neither a sent nor a received time yet, so the poll's own clock is used: 1,250
  // - 1,000 = 250 ms.
  TestSucceeded bare = succeeded(1'250);
  EXPECT_EQ(bare.summary, "CONNACK 0x00 Success in 250 ms");
  EXPECT_EQ(bare.details, "session present 0");
  EXPECT_TRUE(bare.connack_bytes.empty());
  EXPECT_TRUE(bare.rows.empty());

  mqtt::engine::ConnectRequest sent;
  // With both engine times known the answer took 5,007 - 5,000 = 7 ms. The poll's clock would give
  // 98,999 for the call at 99,999.
  sent.sent_ms = 5'000;
  r.connect_request = sent;
  mqtt::engine::ConnackInfo connack;
  connack.received_ms = 5'007;
  connack.session_present = true;
  connack.code = 0;
  connack.reason_name = "Success";
  connack.properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::ReceiveMaximum, 20));
  r.connack = connack;
  mqtt::engine::NegotiatedLimits limits;
  limits.keep_alive = 60;
  limits.receive_maximum = 20;
  r.negotiated = limits;
  r.tls_summary = mqtt::engine::TlsSummary{"TLS 1.3", std::nullopt, std::nullopt, {}, false};
  mqtt::engine::RecordedPacket connect_packet;
  connect_packet.packet_type = 1;
  connect_packet.bytes = {0x10, 0x00};
  mqtt::engine::RecordedPacket connack_packet;
  connack_packet.packet_type = 2;
  connack_packet.bytes = {0x20, 0x03, 0x01, 0x00, 0x00};
  // The CONNECT packet comes first, so the bytes shown must be picked by packet type and not by
  // position.
  r.packets = {connect_packet, connack_packet};
  TestSucceeded full = succeeded(99'999);
  EXPECT_EQ(full.summary, "CONNACK 0x00 Success in 7 ms") << "the engine's own times win over the frame clock";
  EXPECT_EQ(full.details, "session present 1 \u00b7 keep alive 60 s \u00b7 Receive Maximum 20 \u00b7 TLS 1.3");
  EXPECT_EQ(full.connack_bytes, (std::vector<std::uint8_t>{0x20, 0x03, 0x01, 0x00, 0x00}));
  // The rows come from the parsed properties, so clearing those further down empties the rows as
  // well.
  ASSERT_EQ(full.rows.size(), 1u);
  EXPECT_EQ(full.rows[0].first, "Receive Maximum");
  EXPECT_EQ(full.rows[0].second, "20");

  // MQTT 3.1.1 carries no Receive Maximum: the 65535 the engine holds for it is not named.
  r.is_v5 = false;
  r.negotiated->receive_maximum = 65535;
  r.connack->properties.clear();
  r.packets[1].bytes = {0x20, 0x02, 0x01, 0x00};
  const TestSucceeded v311 = succeeded(99'999);
  EXPECT_EQ(v311.details, "session present 1 \u00b7 keep alive 60 s \u00b7 TLS 1.3");
  EXPECT_TRUE(v311.rows.empty());
}

TEST(ConnectionTestStart, GuardAndConfigurationFailAtOnceElseATrimmedSession) {
  MqttConnectionForm f = valid();
  f.identity = FormIdentity::username;
  f.safety = SafetyLevel::live;
  TestStart guarded = connection_test_start(f, nullptr, std::nullopt, 7, 1'000);
  EXPECT_EQ(guarded.state, ConnectionTestState(TestFailed{"Not sent: a password over plain TCP to a live plant", "use mqtts://"}));
  // No command means that nothing is handed to the engine, and the ticket number 7 stays free for
  // the next try.
  EXPECT_FALSE(guarded.command);
  EXPECT_FALSE(guarded.ticket_used) << "a refused test takes no number";

  f = valid();
  f.switches.sparkplug_on = true;
  f.switches.primary_host_on = true;
  f.texts.primary_host = "scada";
  TestStart started = connection_test_start(f, nullptr, mqtt::engine::SecretBytes(std::string("pw")), 7, 1'000);
  EXPECT_TRUE(started.ticket_used);
  // The ticket becomes part of the connection id, and the start time is kept for the poll to
  // measure from.
  EXPECT_EQ(started.state, ConnectionTestState(TestRunning{"test:7", 1'000}));
  ASSERT_TRUE(started.command);
  EXPECT_EQ(started.command->conn, "test:7");
  // The session is cut down to the bare connect. The form asks for a primary host, yet no host id
  // is passed on, nothing is subscribed, and a failed try is not repeated.
  EXPECT_TRUE(started.command->config.subscriptions.empty());
  EXPECT_FALSE(started.command->config.sparkplug_host_id);
  EXPECT_FALSE(started.command->config.reconnect);
  EXPECT_EQ(started.command->config.host, "127.0.0.1");
  // The engine gives up after 10 s, before the poll's own 12 s run out, so its more exact error is
  // normally the one shown.
  EXPECT_EQ(started.command->config.connect_timeout_ms, 10'000u);
}

}  // namespace
}  // namespace mqtt::ui
