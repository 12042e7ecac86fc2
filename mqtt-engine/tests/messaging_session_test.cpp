// Publishes outlive a connection: resent with DUP into a kept session, or "session lost"
// when the broker kept none, and every subscription is sent again.
#include <gtest/gtest.h>
#include <signal.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// QoS 1 keeps a message in flight until its PUBACK comes, which is what these tests interrupt. The
// topic lies outside "back/#", so the session doesn't receive its own messages.
Outgoing message(std::string payload) {
  Outgoing m;
  m.topic = "s/t";
  m.payload.assign(payload.begin(), payload.end());
  m.qos = 1;
  return m;
}

// Counts matches that don't overlap, since pos moves past each one: "aa" is found twice in "aaaa".
// The searched text must not be empty, or pos would stay where it is and the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
  return n;
}

}  // namespace

// Two rounds with one session. First the broker is only stopped and still has the session, so the
// messages are sent again and acknowledged; then it is killed and restarted, comes back without
// the session, and the messages fail.
TEST(MqttMessagingSession, InFlightMessagesAreResentOrLostWithTheSession) {
  korv_test::TempDir dir{"mqtt-messaging-session"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;
  auto config = broker_config(broker.port(), "keeper", true);
  // Both settings are needed to keep a session in MQTT 5.0: without clean start the old one is
  // taken up again, and the expiry makes the broker hold it after the connection ends.
  config.clean = false;
  config.session_expiry_s = 300;
  // A stopped broker doesn't close its socket, so only the unanswered keep alive shows that it is
  // gone. Two seconds let that happen well within the 15 s wait.
  config.keep_alive_s = 2;
  // The kernel still accepts TCP connections for a stopped broker, but no CONNACK follows; the
  // timeout ends such an attempt.
  config.connect_timeout_ms = 1000;
  SubOptions o;
  o.qos = QoS::AtLeastOnce;
  config.subscriptions.push_back(SubRequest{"back/#", o, std::nullopt});
  probe.send(cmd::Connect{"k", config});
  // Used again after each reconnect. The size check comes before the index, so a record without
  // rows is just not ready yet.
  auto granted = [](const MqttSessionRecord& r) {
    return phase_is(r, PhaseTag::Connected) && r.subscription_rows.size() == 1 &&
           r.subscription_rows[0].state == SubscriptionState::Granted;
  };
  ASSERT_TRUE(probe.wait_record("k", granted));

  // Stopped broker: both messages are written and stay unacknowledged; the keep alive ends
  // the connection, and the next one resumes the session.
  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  probe.send(cmd::Publish{"k", message("one"), 1});
  probe.send(cmd::Publish{"k", message("two"), 2});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return r.outgoing_in_flight == 2; }));
  // The broker may go on only after the connection has been given up. Woken earlier, it could
  // acknowledge both messages on the old connection and nothing would be resent.
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting); }, 15s));
  ASSERT_EQ(::kill(broker.pid(), SIGCONT), 0);
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) {
    return r.outgoing_in_flight == 0 && publish_row(r, 1)->outcome.kind == OutcomeKind::Acknowledged &&
           publish_row(r, 2)->outcome.kind == OutcomeKind::Acknowledged;
  }, 20s));
  // Here d1 is the DUP flag: the broker saw a repeated PUBLISH and not a new one.
  EXPECT_TRUE(broker.wait_log("Received PUBLISH from keeper (d1, q1"));
  EXPECT_TRUE(probe.record("k")->connack->session_present);

  // A broker that forgot everything: the unacknowledged rows are lost, the subscription is
  // sent again.
  ASSERT_TRUE(probe.wait_record("k", granted));
  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  probe.send(cmd::Publish{"k", message("three"), 3});
  probe.send(cmd::Publish{"k", message("four"), 4});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return r.outgoing_in_flight == 2; }));
  // Counted while the broker is stopped and before the restart. The check at the end needs a
  // higher number, which only a further SUBSCRIBE can bring.
  const std::size_t subscribes_before = count(broker.log(), "Received SUBSCRIBE from keeper");
  ASSERT_TRUE(broker.kill_and_restart());
  // The attempts count on across the connection that came between.
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting) && r.phase.attempt >= 2; }, 15s));
  // Rows 1 and 2 were acknowledged in the first round; only 3 and 4 were open when the session was
  // lost.
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) {
    const auto *a = publish_row(r, 3), *b = publish_row(r, 4);
    return a && b && a->outcome.kind == OutcomeKind::Failed && b->outcome.kind == OutcomeKind::Failed;
  }, 20s));
  auto r = probe.record("k");
  EXPECT_EQ(publish_row(*r, 3)->outcome.text, "session lost: the broker kept no session");
  EXPECT_EQ(publish_row(*r, 4)->outcome.text, "session lost: the broker kept no session");
  EXPECT_TRUE(probe.wait_record("k", granted, 10s));
  // Polls, because the broker's log can lag behind what the session already reports.
  EXPECT_TRUE(korv_test::wait_until([&] { return count(broker.log(), "Received SUBSCRIBE from keeper") > subscribes_before; }, 5s));
  // The other half of the first round's check: this CONNACK reports no session, which is the
  // reason given in both failed rows.
  EXPECT_FALSE(probe.record("k")->connack->session_present);
}

// Disconnect while reconnecting ends the session for good: what waited for the broker's
// acknowledgement is failed with the reason, and a publish meanwhile sends nothing.
TEST(MqttMessagingSession, DisconnectWhileReconnectingFailsWhatWasNotAcknowledged) {
  // The broker stays stopped until the session is Disconnected, so no acknowledgement can arrive
  // and change the outcome of "one".
  korv_test::TempDir dir{"mqtt-messaging-session-off"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;
  auto config = broker_config(broker.port(), "leaver", true);
  config.keep_alive_s = 1;
  config.connect_timeout_ms = 1000;
  // A minute between attempts, longer than the waits here, keeps the session in Reconnecting while
  // the publish and the disconnect are sent.
  config.reconnect_initial_ms = 60'000;
  config.reconnect_max_ms = 60'000;
  probe.send(cmd::Connect{"k", config});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  probe.send(cmd::Publish{"k", message("one"), 1});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return r.outgoing_in_flight == 1; }));
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Reconnecting); }, 15s));
  // Sent only after Reconnecting was seen, so this message has no connection to go out on, unlike
  // "one", which was in flight when the connection ended.
  probe.send(cmd::Publish{"k", message("later"), 2});
  probe.send(cmd::Disconnect{"k", false});
  ASSERT_TRUE(probe.wait_record("k", [](auto& r) { return phase_is(r, PhaseTag::Disconnected); }));
  ::kill(broker.pid(), SIGCONT);
  auto r = probe.record("k");
  ASSERT_TRUE(r);
  const PublishRow* one = publish_row(*r, 1);
  const PublishRow* later = publish_row(*r, 2);
  ASSERT_TRUE(one && later);
  EXPECT_EQ(one->outcome.kind, OutcomeKind::Failed);
  // The two texts keep the cases apart: "one" may have reached the broker, "later" surely did not.
  EXPECT_EQ(one->outcome.text, "disconnected before the broker acknowledged it");
  EXPECT_EQ(later->outcome.kind, OutcomeKind::Failed);
  EXPECT_EQ(later->outcome.text, "not connected: nothing was sent");
  // No number was given to it, since it was not sent.
  EXPECT_FALSE(later->publish_number);
  // Failing a message must also take it out of the counts, or a later session would start with
  // room already used.
  EXPECT_EQ(r->outgoing_in_flight, 0u);
  EXPECT_EQ(r->outgoing_queued, 0u);
}
