// Following a live Sparkplug B edge node (tests/peers/sparkplug_edge.js) through mosquitto:
// births, data by alias, a seq gap, the death will; the Rebirth request as a peer decodes
// it; and the retained STATE of a primary host with its death certificate.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/temp_dir.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// The path starts at the source directory fixed when the test is built, so the scripts are found
// whatever the working directory is.
std::string peer(const std::string& script) { return std::string(KORVEL_SOURCE_DIR) + "/tests/peers/" + script; }

// A broker, a probe and helpers for mosquitto_sub watchers, whose output goes to files in dir. The
// session takes its port as an argument, so it can be led through a Tap while the watchers talk to
// the broker directly.
struct Host {
  korv_test::TempDir dir{"mqtt-messaging-sparkplug"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;

  // The name conn is given both to the command and to the broker config. Returns when the one
  // subscription is granted, so that births published afterwards are not missed.
  void connect(const std::string& conn, int port, std::optional<std::string> host_id = std::nullopt) {
    auto config = broker_config(port, conn, true);
    config.sparkplug_host_id = host_id;
    // A primary host's death certificate takes the place of the profile's will.
    if (host_id) config.will = WillSettings{"profile/will", Bytes{'x'}, std::nullopt, std::nullopt, std::nullopt, false, false, 0};
    SubOptions o;
    o.qos = QoS::AtLeastOnce;
    config.subscriptions.push_back(SubRequest{"spBv1.0/#", o, std::nullopt});
    probe.send(cmd::Connect{conn, config});
    EXPECT_TRUE(probe.wait_record(conn, [](auto& r) {
      return !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
    }));
  }
  korv_test::Process sub(std::vector<std::string> args, const std::string& out) {
    std::vector<std::string> argv = {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    return korv_test::Process(argv, stdout_to(dir.path() / out));
  }
  // Reads the file afresh on each call, which lets wait_until poll it while the subscriber is
  // still writing.
  std::string read(const std::string& out) { return korv_test::read_file(dir.path() / out); }
};

// Null until the node has been seen, so predicates test the pointer first. It points into the
// record passed in and must not outlive it.
const SparkplugEdgeNode* node(const MqttSessionRecord& r) { return find_sparkplug_node(r.sparkplug, "g1", "edge1"); }

}  // namespace

TEST(MqttMessagingSparkplug, FollowsALiveEdgeNode) {
  Host h;
  h.connect("h", h.broker.port());
  // The edge node skips two sequence numbers at 4: the host expects 4, gets 6 and counts 6 - 4 = 2
  // as missed. It starts after the host has subscribed, so its birth arrives live.
  korv_test::Process edge({korv_test::node_program(), peer("sparkplug_edge.js"), "--port", std::to_string(h.broker.port()), "--gap-at", "4", "--gap", "2"},
                          stdout_to(h.dir.path() / "edge.out"));
  ASSERT_TRUE(korv_test::wait_until([&] { return h.read("edge.out").find("ready") != std::string::npos; }, 15s));
  // A latest value that differs from the birth value shows that data came after the device's
  // birth; the birth alone would leave them equal.
  ASSERT_TRUE(h.probe.wait_record("h", [](auto& r) {
    const auto* n = node(r);
    return n && n->online && !n->gaps.empty() && n->devices.count("dev1") && n->devices.at("dev1").metrics.size() == 2 &&
           n->devices.at("dev1").metrics[1].latest.value != n->devices.at("dev1").metrics[1].birth.value;
  }));
  auto r = h.probe.record("h");
  // This reference and the metric pointers below belong to the record in r. Once r is replaced
  // after the kill, they must not be used, which is why the later checks call node(*r) again.
  const SparkplugEdgeNode& n = *node(*r);
  EXPECT_EQ(n.bd_seq, 0u);
  ASSERT_EQ(n.gaps.size(), 1u);
  EXPECT_EQ(n.gaps.front().expected, 4);
  EXPECT_EQ(n.gaps.front().got, 6);
  EXPECT_EQ(n.gaps.front().missed, 2);
  EXPECT_EQ(n.rebirth_reason, "seq gap: expected 4, got 6");
  // The device's metrics came by alias and carry the latest values.
  const MetricState* count = find_sparkplug_metric(n, std::string_view("dev1"), "Count");
  ASSERT_TRUE(count && count->latest.value);
  // std::get throws if the value has another type, so this line checks the type along with the
  // number.
  EXPECT_GT(std::get<std::int64_t>(count->latest.value->v), 0);
  EXPECT_EQ(count->birth.value, (sparkplug::SparkplugValue{std::int64_t{0}}));
  const MetricState* temp = find_sparkplug_metric(n, std::nullopt, "Temperature");
  ASSERT_TRUE(temp && temp->latest.value);
  EXPECT_GT(std::get<double>(temp->latest.value->v), 20.0);
  // The captured packet of the gap carries it.
  bool gap_packet = false;
  for (const auto& p : r->packets)
    if (p.seq_gap && p.seq_gap->got == 6) {
      gap_packet = p.problem && p.summary.find("seq 6") != std::string::npos;
      break;
    }
  EXPECT_TRUE(gap_packet);

  // Killed: the broker publishes its will, the node and its device go offline.
  ASSERT_EQ(::kill(edge.pid(), SIGKILL), 0);
  ASSERT_TRUE(h.probe.wait_record("h", [](auto& r) { return node(r) && !node(r)->online; }));
  r = h.probe.record("h");
  EXPECT_TRUE(node(*r)->died_ms);
  EXPECT_FALSE(node(*r)->devices.at("dev1").online);
  EXPECT_TRUE(node(*r)->devices.at("dev1").died_ms);
}

TEST(MqttMessagingSparkplug, RebirthRequestAsAPeerDecodesIt) {
  Host h;
  h.connect("h", h.broker.port());
  // Takes one message and prints its payload as hex, so the binary command passes through a text
  // file unchanged.
  auto sub = h.sub({"-C", "1", "-F", "%x", "-t", "spBv1.0/g1/NCMD/edge1", "-i", "ncmd-watch"}, "ncmd.out");
  // The command has to find the subscription in place, so it is sent only after the SUBACK.
  ASSERT_TRUE(h.broker.wait_log("Sending SUBACK to ncmd-watch"));
  h.probe.send(cmd::Rebirth{"h", "g1", "edge1", 9});
  auto done = sub.wait_for(10s);
  ASSERT_TRUE(done && done->exited);
  std::string hex = h.read("ncmd.out");
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  const auto file = h.dir.path() / "ncmd.json";
  {
    // The decoder takes a JSON array of hex strings and gives an array back, hence at(0) below.
    // The stream lives in its own block, so the file is closed and complete before the decoder
    // opens it.
    std::ofstream f(file);
    f << nlohmann::json::array({hex}).dump();
  }
  auto decoded = korv_test::run_capture({korv_test::node_program(), peer("sparkplug_table.js"), "decode", file.string()});
  ASSERT_EQ(decoded.status.code, 0) << decoded.err;
  const auto payload = nlohmann::json::parse(decoded.out).at(0);
  ASSERT_EQ(payload["metrics"].size(), 1u);
  EXPECT_EQ(payload["metrics"][0]["name"], "Node Control/Rebirth");
  EXPECT_EQ(payload["metrics"][0]["type"], "Boolean");
  EXPECT_EQ(payload["metrics"][0]["value"], true);
  const auto record = h.probe.record("h");
  const auto* row = publish_row(*record, 9);
  ASSERT_TRUE(row);
  // The command is QoS 0, so Sent is as far as its row can go.
  EXPECT_EQ(row->outcome.kind, OutcomeKind::Sent);
  EXPECT_EQ(row->qos, 0);
  EXPECT_EQ(row->topic, "spBv1.0/g1/NCMD/edge1");
}

TEST(MqttMessagingSparkplug, PrimaryHostStateBirthAndDeath) {
  Host h;
  // With -v the topic is printed before the payload, so topic and JSON can be matched as one line.
  // The watcher is ready before the host connects and sees the birth live.
  auto watch = h.sub({"-v", "-t", "spBv1.0/STATE/#", "-i", "state-watch"}, "state.out");
  ASSERT_TRUE(h.broker.wait_log("Sending SUBACK to state-watch"));
  // The tap stands between the session and the broker. Stopping it cuts the session only, and the
  // watcher stays connected to see what the broker does next.
  Tap tap(h.dir.path() / "tap", h.broker.port());
  h.connect("h", tap.port, "scada");
  const std::string prefix = "spBv1.0/STATE/scada {\"online\":true,\"timestamp\":";
  ASSERT_TRUE(korv_test::wait_until([&] { return h.read("state.out").find(prefix) != std::string::npos; }, 10s));
  const std::string first = h.read("state.out");
  // Cuts out the digits between the prefix and the first closing brace. If the prefix starts at 0
  // and "1234}" follows, the brace is at prefix.size() + 4 and the length comes to 4.
  const std::string stamp = first.substr(first.find(prefix) + prefix.size(), first.find('}') - first.find(prefix) - prefix.size());
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  // A new subscriber that takes only retained messages gets the birth just if the broker stored
  // it. The -W limit ends the command after five seconds when there is none.
  auto retained = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(h.broker.port()), "-v", "--retained-only",
                                          "-C", "1", "-W", "5", "-t", "spBv1.0/STATE/#"});
  EXPECT_EQ(retained.out, prefix + stamp + "}\n");
  // The connect helper had set "profile/will"; the STATE topic here shows that the host's
  // certificate replaced it.
  EXPECT_EQ(h.probe.record("h")->connect_request->will_topic, std::optional<std::string>("spBv1.0/STATE/scada"));
  // The STATE birth left no row, and the session's own host view took it back.
  EXPECT_TRUE(h.probe.record("h")->publish_rows.empty());
  EXPECT_TRUE(h.probe.wait_record("h", [](auto& r) { return r.sparkplug.hosts.count("scada") && r.sparkplug.hosts.at("scada").online; }));
  // The connection drops without DISCONNECT: the broker publishes the death certificate.
  tap.process.stop(std::chrono::milliseconds(0));
  // The will was fixed in the CONNECT, before the birth went out, and the broker publishes it as
  // it was stored. So the death has to carry the very timestamp of the birth.
  const std::string death = "spBv1.0/STATE/scada {\"online\":false,\"timestamp\":" + stamp + "}";
  EXPECT_TRUE(korv_test::wait_until([&] { return h.read("state.out").find(death) != std::string::npos; }, 10s)) << h.read("state.out");
}
