// Keep-alive against a stopped broker: the PINGREQ goes unanswered, the session reconnects
// with its back-off, and comes back when the broker runs again.
#include <gtest/gtest.h>

#include <signal.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

TEST(MqttEngineKeepAlive, AStoppedBrokerTimesOutAndTheSessionReconnectsWithBackOff) {
  korv_test::TempDir dir("mqtt-engine-keepalive");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  auto config = broker_config(broker.port(), "alive", true);
  config.keep_alive_s = 2;
  config.connect_timeout_ms = 1000;
  config.subscriptions.push_back(SubRequest{"k/#", {}, std::nullopt});
  probe.send(cmd::Connect{"k", config});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) {
    return phase_is(r, PhaseTag::Connected) && !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
  }));
  // One ping answered first: its round trip is kept.
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return !r.round_trips.empty(); }, 6s));
  const auto rtt = probe.record("k")->round_trips.size();

  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting); }, 10s));
  const auto timed_out = std::chrono::steady_clock::now() - stopped;
  auto r = probe.record("k");
  ASSERT_TRUE(r->last_error);
  EXPECT_EQ(r->last_error->text, "Keep Alive timeout: no PINGRESP in 2 s");
  EXPECT_EQ(r->last_error->kind, SessionErrorKind::Timeout);
  EXPECT_GE(timed_out, 1500ms);
  EXPECT_LE(timed_out, 6s);
  EXPECT_EQ(r->phase.attempt, 1u);
  EXPECT_NEAR(static_cast<double>(r->phase.next_attempt_ms - r->phase_since_ms), 1000, 50);
  // The stopped broker still accepts TCP, but no CONNACK comes: attempt 2 after 2 s.
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting) && r.phase.attempt == 2; }, 10s));
  r = probe.record("k");
  EXPECT_NEAR(static_cast<double>(r->phase.next_attempt_ms - r->phase_since_ms), 2000, 50);
  EXPECT_EQ(r->last_error->text, "no CONNACK in 1000 ms");

  ASSERT_EQ(::kill(broker.pid(), SIGCONT), 0);
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Connected); }, 15s));
  r = probe.record("k");
  EXPECT_EQ(r->reconnects, 1u);
  EXPECT_FALSE(r->last_error);
  EXPECT_TRUE(probe.wait_record("k", [](auto& r) { return r.subscription_rows[0].state == SubscriptionState::Granted; }));
  ASSERT_TRUE(probe.wait_record("k", [&](auto& r) { return r.round_trips.size() > rtt; }, 8s));
  bool summary = false;
  r = probe.record("k");
  for (const auto& p : r->packets)
    if (p.packet_type == 13 && p.summary.starts_with("round trip ") && p.summary.ends_with(" ms") && p.link) summary = true;
  EXPECT_TRUE(summary);
}

// Keep alive 0 asks for no pings, but a connection that nothing woke for the idle time (an
// hour; shortened here) still sends one PINGREQ, and its PINGRESP is a round trip.
TEST(MqttEngineKeepAlive, KeepAliveZeroPingsOnlyAfterAnIdleSpell) {
  korv_test::TempDir dir("mqtt-engine-keepalive-zero");
  korv_test::Mosquitto broker(dir.path());
  ASSERT_TRUE(broker.ready());
  MqttEngineLimits limits;
  limits.idle_ping_ms = 1500;
  EngineProbe probe(limits);
  auto config = broker_config(broker.port(), "idle", false);
  config.keep_alive_s = 0;
  probe.send(cmd::Connect{"k", config});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_EQ(probe.record("k")->negotiated->keep_alive, 0);
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return !r.round_trips.empty(); }, 10s));
  auto r = probe.record("k");
  std::size_t pings = 0;
  for (const auto& p : r->packets) pings += p.packet_type == 12;
  EXPECT_EQ(pings, 1u);
  EXPECT_TRUE(broker.wait_log("Received PINGREQ from idle"));
  EXPECT_TRUE(phase_is(*r, PhaseTag::Connected));
}
