// Publishing to mosquitto: the rows of QoS 0, 1 and 2 messages, the queue under the broker's
// Receive Maximum, and the read-back of every keyed message.
#include <gtest/gtest.h>
#include <set>
#include <signal.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// One broker and one session "p" for a whole test. The members stand in the order they need each
// other: the broker runs in dir, so dir comes first, and on the way out the probe goes before the
// broker and the broker before its directory.
struct Publisher {
  korv_test::TempDir dir{"mqtt-messaging-qos"};
  // The limit of 2 is the number the queue test relies on: an MQTT 5.0 client learns it as the
  // Receive Maximum, so two messages may wait for an acknowledgement at once and a third has to
  // queue.
  korv_test::Mosquitto broker{dir.path(), mosquitto_conf("max_inflight_messages 2\n")};
  EngineProbe probe;

  // Returns once the session is connected and each filter's subscription is granted, so a test can
  // publish at once. The check is an EXPECT, as gtest's fatal assertions can't be used in a
  // constructor; after a failed wait the test body still runs.
  explicit Publisher(std::vector<std::string> filters = {}, std::optional<std::string> host = std::nullopt) {
    auto config = broker_config(broker.port(), "pub", true);
    config.sparkplug_host_id = host;
    for (auto& f : filters) {
      SubOptions o;
      o.qos = QoS::ExactlyOnce;
      config.subscriptions.push_back(SubRequest{f, o, std::nullopt});
    }
    probe.send(cmd::Connect{"p", config});
    // The row count is compared as well because an empty row list passes the loop: with one filter
    // and no row yet, 0 == 1 keeps the wait going. Without filters, 0 == 0 ends it as soon as the
    // phase is Connected.
    EXPECT_TRUE(probe.wait_record("p", [n = filters.size()](auto& r) {
      if (!phase_is(r, PhaseTag::Connected)) return false;
      for (const auto& s : r.subscription_rows)
        if (s.state != SubscriptionState::Granted) return false;
      return r.subscription_rows.size() == n;
    }));
  }
  void publish(Outgoing m, std::optional<std::uint64_t> key) { probe.send(cmd::Publish{"p", std::move(m), key.value_or(0)}); }
};

}  // namespace

TEST(MqttMessagingQos, RowsFollowEachQosToItsAcknowledgement) {
  Publisher pub;
  // Each key is the QoS plus one, which the loop below uses when it expects qos to be key - 1.
  pub.publish(text_message("q/zero", "0", 0), 1);
  pub.publish(text_message("q/one", "1", 1), 2);
  pub.publish(text_message("q/two", "2", 2), 3);
  // Waits for the last outcome of each QoS. Nothing acknowledges QoS 0, so its row ends at Sent,
  // while the other two have to reach Acknowledged.
  ASSERT_TRUE(pub.probe.wait_record("p", [](auto& r) {
    const auto *a = publish_row(r, 1), *b = publish_row(r, 2), *c = publish_row(r, 3);
    return a && b && c && a->outcome.kind == OutcomeKind::Sent && b->outcome.kind == OutcomeKind::Acknowledged &&
           c->outcome.kind == OutcomeKind::Acknowledged;
  }));
  auto r = pub.probe.record("p");
  const PublishRow* zero = publish_row(*r, 1);
  EXPECT_FALSE(zero->packet_id);
  EXPECT_TRUE(zero->sent_ms && zero->publish_number);
  EXPECT_FALSE(zero->round_trip_ms);
  for (std::uint64_t key : {2, 3}) {
    const PublishRow* p = publish_row(*r, key);
    EXPECT_TRUE(p->packet_id) << key;
    EXPECT_TRUE(p->round_trip_ms) << key;
    // A missing code counts as 0xFF and fails the comparison, so this checks both that a code came
    // and that it is no error.
    EXPECT_LT(p->code.value_or(0xFF), 0x80) << key;  // 0x10 "No matching subscribers" is a success too
    EXPECT_EQ(p->qos, key - 1);
  }
  // In mosquitto's log d is the DUP flag and q the QoS, so this is the first sending of the QoS 2
  // message. The string stops before the retain flag and the message id.
  EXPECT_TRUE(pub.broker.wait_log("Received PUBLISH from pub (d0, q2"));
  EXPECT_TRUE(pub.broker.wait_log("Sending PUBREC to pub"));
  EXPECT_TRUE(pub.broker.wait_log("Received PUBREL from pub"));
  EXPECT_TRUE(pub.broker.wait_log("Sending PUBCOMP to pub"));
  EXPECT_TRUE(pub.broker.wait_log("Sending PUBACK to pub"));
  // The QoS 2 row passed through PubrecReceived: its PUBREC is captured and linked.
  std::vector<std::uint8_t> types;
  // Packet types 5, 6 and 7 are PUBREC, PUBREL and PUBCOMP, the three steps that follow a QoS 2
  // PUBLISH.
  for (const auto& p : r->packets) types.push_back(p.packet_type);
  EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), 6), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end());
}

TEST(MqttMessagingQos, QueueWaitsForTheBrokersReceiveMaximum) {
  Publisher pub;
  // With -C 5 the subscriber exits by itself after five messages, so its exit code tells that all
  // of them arrived.
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(pub.broker.port()), "-V", "5", "-q", "1", "-C",
                          "5", "-t", "w/#", "-i", "watcher"},
                         stdout_to(pub.dir.path() / "sub.out"));
  // The messages are meant to reach a live subscription; one published before the SUBACK could
  // miss it.
  ASSERT_TRUE(pub.broker.wait_log("Sending SUBACK to watcher"));
  // A stopped broker keeps its TCP connection open but sends no PUBACK, which holds the queue
  // still: of five messages, 1 and 2 are in flight and 3 to 5 wait. The checks up to SIGCONT are
  // EXPECTs, so a failed one doesn't leave the test with the broker stopped.
  ASSERT_EQ(::kill(pub.broker.pid(), SIGSTOP), 0);
  for (std::uint64_t k = 1; k <= 5; ++k) pub.publish(text_message("w/" + std::to_string(k), "m" + std::to_string(k), 1), k);
  EXPECT_TRUE(pub.probe.wait_record("p", [](auto& r) { return r.outgoing_in_flight == 2 && r.outgoing_queued == 3; }));
  auto r = pub.probe.record("p");
  EXPECT_EQ(publish_row(*r, 1)->outcome.kind, OutcomeKind::Sent);
  EXPECT_EQ(publish_row(*r, 2)->outcome.kind, OutcomeKind::Sent);
  for (std::uint64_t k = 3; k <= 5; ++k) EXPECT_EQ(publish_row(*r, k)->outcome.kind, OutcomeKind::Waiting) << k;
  ASSERT_EQ(::kill(pub.broker.pid(), SIGCONT), 0);
  EXPECT_TRUE(pub.probe.wait_record("p", [](auto& r) { return r.outgoing_in_flight == 0 && r.outgoing_queued == 0; }));
  auto done = sub.wait_for(10s);
  ASSERT_TRUE(done && done->exited);
  EXPECT_EQ(done->code, 0);
  // The order matters too: messages that had to queue must not overtake each other.
  EXPECT_EQ(korv_test::read_file(pub.dir.path() / "sub.out"), "m1\nm2\nm3\nm4\nm5\n");
  r = pub.probe.record("p");
  for (std::uint64_t k = 1; k <= 5; ++k) EXPECT_EQ(publish_row(*r, k)->outcome.kind, OutcomeKind::Acknowledged) << k;
}

TEST(MqttMessagingQos, EachKeyedMessageGetsItsOwnReadBack) {
  // The filter covers the topics published below, so the broker sends the session its own messages
  // back. The host id adds the STATE publish.
  Publisher pub({"rb/#"}, "scada");
  // Keys 10 and 11 share a topic, so the topic alone can't tell which read-back belongs to which
  // row.
  pub.publish(text_message("rb/same", "first", 1), 10);
  pub.publish(text_message("rb/same", "second", 1), 11);
  pub.publish(text_message("rb/other", "x", 0), 12);
  ASSERT_TRUE(pub.probe.wait_record("p", [](auto& r) {
    for (std::uint64_t k : {10, 11, 12})
      if (!publish_row(r, k) || !publish_row(r, k)->read_back) return false;
    return true;
  }));
  auto r = pub.probe.record("p");
  std::set<std::uint64_t> numbers;
  for (std::uint64_t k : {10, 11, 12}) {
    EXPECT_TRUE(publish_row(*r, k)->read_back->identical) << k;
    numbers.insert(publish_row(*r, k)->read_back->number);
  }
  // Three different numbers mean that no two rows were given the same received message.
  EXPECT_EQ(numbers.size(), 3u);
  // The STATE birth of a primary host goes without a key: it was sent, and left no row.
  EXPECT_EQ(r->publish_rows.size(), 3u);
  // The r1 is the retain flag. Mosquitto logs the topic in quotes on the same line, so the topic
  // is looked up in the log only after this wait.
  EXPECT_TRUE(pub.broker.wait_log("Received PUBLISH from pub (d0, q1, r1, m"));
  EXPECT_NE(pub.broker.log().find("'spBv1.0/STATE/scada'"), std::string::npos);
}
