// The simulated edge node's counters and payloads, without a broker: bdSeq over connections,
// the running seq and the dropped DDATA, the births' metrics, the drawn values and what a
// command payload must hold to ask for a rebirth.
#include <gtest/gtest.h>

#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "sim/edge_node.hpp"

using namespace mqtt;
using namespace mqtt::engine::sim;
using namespace mqtt::sparkplug;

namespace {

// The group and node id reappear in the topics the tests expect, such as
// "spBv1.0/Bench/NBIRTH/bench-edge". The counters keep their defaults until a test sets them.
EdgeNodeState bench_node() {
  EdgeNodeState node;
  node.group = "Bench";
  node.edge_node_id = "bench-edge";
  return node;
}

// Decodes the encoded bytes, so the tests check what a receiver would see rather than the node's
// own state. A failure is recorded and gives an empty payload, which lets the caller go on.
Payload read(const Bytes& b) {
  auto p = read_sparkplug_payload(b);
  EXPECT_TRUE(p);
  return p ? *p : Payload{};
}

// Requires a metric whose value can be read by its datatype: the result is dereferenced without a
// check.
SparkplugValue value_of(const Metric& m) { return *metric_typed_value(m, std::nullopt); }

}  // namespace

TEST(MqttSimEdgeCounters, BdSeqCountsOverAcceptedConnections) {
  auto sim = make_broker(MqttSimOptions{}, "127.0.0.1", 1883, 1883);
  EdgeNodeState node = bench_node();
  std::vector<std::uint64_t> seen;
  for (int i = 0; i < 257; ++i) {
    // The order matters: the node takes the next number, its will is built with that number, and
    // only the accepted connection moves the counter on. A connect that fails would therefore use
    // the same number again.
    node.bdseq = sim->next_bdseq;
    // The will carries the connection's bdSeq, without alias or timestamp.
    const Payload will = read(edge_death_payload(node, 1000));
    ASSERT_EQ(will.metrics.size(), 1u);
    EXPECT_EQ(will.metrics[0].name, "bdSeq");
    EXPECT_FALSE(will.metrics[0].alias);
    EXPECT_FALSE(will.metrics[0].timestamp);
    EXPECT_FALSE(will.seq);
    EXPECT_EQ(find_bdseq(will.metrics), node.bdseq);
    edge_connection_accepted(node, *sim);
    seen.push_back(node.bdseq);
    // At this point the next number has already wrapped to 0, so the status must report the number
    // of the accepted connection and not the coming one.
    if (i == 255) {
      EXPECT_EQ(sim_status_snapshot(*sim).edge_bdseq, 255u);
    }
  }
  // The count has 256 values: connections 0 to 255 get their own index, and the one after them
  // starts again at 0.
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(seen[256], 0u);
  EXPECT_EQ(sim->next_bdseq, 1u);
}

TEST(MqttSimEdgeCounters, SeqRunsOverBirthsAndDataAndTheDroppedKeepTheirs) {
  for (bool drop : {false, true}) {
    EdgeNodeState node = bench_node();
    // A value left over from earlier, to show that the births start the sequence again at 0
    // instead of continuing it.
    node.seq = 77;
    const auto births = edge_births(node, 1);
    ASSERT_EQ(births.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(read(births[i].payload).seq, i);
    EXPECT_EQ(node.seq, 3);
    std::vector<std::uint64_t> sent;
    for (int i = 0; i < 600; ++i)
      if (auto m = edge_device_data(node, static_cast<std::size_t>(i % 2), drop, 1)) sent.push_back(*read(m->payload).seq);
    // Dropped messages are counted too: the counter decides which message is the seventh, so it
    // has to advance for those that are not sent.
    EXPECT_EQ(node.ddata_count, 600u);
    // 600 / 7 is 85 in whole numbers, so 515 messages remain when dropping is on.
    ASSERT_EQ(sent.size(), drop ? 600u - 600u / 7 : 600u);
    // One running sequence from 3 that wraps from 255 to 0; each dropped message leaves a gap.
    std::uint64_t want = 3;
    std::size_t k = 0;
    // `want` moves on in the loop header, which `continue` also reaches, while `k` counts only the
    // messages sent. With dropping on, the seventh message would have had seq 9, so 8 is followed
    // by 10.
    for (std::uint64_t n = 1; n <= 600; ++n, want = (want + 1) % 256) {
      if (drop && n % 7 == 0) continue;
      EXPECT_EQ(sent[k++], want) << n;
    }
    // Data beyond the table: nothing, and nothing counted.
    EXPECT_FALSE(edge_device_data(node, 2, false, 1));
    EXPECT_EQ(node.ddata_count, 600u);
  }
}

TEST(MqttSimEdgeCounters, TheBirthsCarryNamesAliasesTypesAndBaseValues) {
  EdgeNodeState node = bench_node();
  // Must be set before the births are built, because the node's birth reports it as its bdSeq
  // metric.
  node.bdseq = 5;
  const auto births = edge_births(node, 1234);
  EXPECT_EQ(births[0].topic, "spBv1.0/Bench/NBIRTH/bench-edge");
  EXPECT_EQ(births[1].topic, "spBv1.0/Bench/DBIRTH/bench-edge/pump-sim");
  EXPECT_EQ(births[2].topic, "spBv1.0/Bench/DBIRTH/bench-edge/tank-sim");
  struct Want {
    std::string name;
    std::uint64_t alias;
    std::uint32_t datatype;
    SparkplugValue value;
  };
  // One row for each birth, in the order they are sent: the node, the pump, the tank. The
  // datatypes are Sparkplug's numbers, such as 9 for Float, 10 for Double and 11 for Boolean.
  // Integer values are compared as 64-bit ones whatever their declared width.
  const std::vector<std::vector<Want>> want = {
      {{"bdSeq", 1, 4, {std::int64_t{5}}}, {"Node Control/Rebirth", 2, 11, {false}}, {"Properties/Firmware", 3, 12, {std::string("sim-1.0")}}},
      {{"speed", 16, 9, {1480.0f}}, {"running", 17, 11, {true}}, {"current", 18, 9, {11.8f}}},
      {{"level", 32, 10, {3.42}}, {"inlet_open", 33, 11, {true}}, {"temperature", 34, 2, {std::int64_t{18}}}},
  };
  for (std::size_t b = 0; b < 3; ++b) {
    const Payload p = read(births[b].payload);
    EXPECT_EQ(p.timestamp, 1234u);
    EXPECT_FALSE(p.uuid);
    ASSERT_EQ(p.metrics.size(), want[b].size());
    for (std::size_t i = 0; i < p.metrics.size(); ++i) {
      const Metric& m = p.metrics[i];
      EXPECT_EQ(m.name, want[b][i].name);
      EXPECT_EQ(m.alias, want[b][i].alias);
      EXPECT_EQ(m.datatype, want[b][i].datatype);
      EXPECT_EQ(m.timestamp, 1234u);
      EXPECT_EQ(value_of(m), want[b][i].value) << want[b][i].name;
    }
  }
}

TEST(MqttSimEdgeCounters, DeviceDataGoByAliasWithinTheirSpreads) {
  EdgeNodeState node = bench_node();
  (void)edge_births(node, 1);
  std::map<std::uint64_t, int> present;
  // Enough messages for the share of the rarely sent Booleans to settle well inside the bounds
  // checked at the end.
  const int rounds = 4000;
  for (int i = 0; i < rounds; ++i) {
    for (std::size_t d = 0; d < 2; ++d) {
      auto m = edge_device_data(node, d, false, 9);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->topic, d == 0 ? "spBv1.0/Bench/DDATA/bench-edge/pump-sim" : "spBv1.0/Bench/DDATA/bench-edge/tank-sim");
      for (const Metric& metric : read(m->payload).metrics) {
        // Data messages identify a metric by its alias alone; the births before them tied the
        // aliases to names.
        EXPECT_FALSE(metric.name);
        ++present[*metric.alias];
        const SparkplugValue v = value_of(metric);
        switch (*metric.alias) {
          // The spread lies around the value in the birth: 1480 plus or minus 12 here, 11.8 plus
          // or minus 0.4 for the current, 3.42 plus or minus 0.05 for the level.
          case 16: EXPECT_TRUE(std::get<float>(v.v) >= 1468 && std::get<float>(v.v) <= 1492); break;
          case 18: EXPECT_TRUE(std::get<float>(v.v) >= 11.4f && std::get<float>(v.v) <= 12.2f); break;
          case 32: EXPECT_TRUE(std::get<double>(v.v) >= 3.37 && std::get<double>(v.v) <= 3.47); break;
          case 34: EXPECT_EQ(std::get<std::int64_t>(v.v), 18); break;
          case 17:
          case 33: EXPECT_EQ(v.kind(), SparkplugValue::Boolean); break;
          default: ADD_FAILURE() << *metric.alias;
        }
      }
    }
  }
  // These four are in every message of their device, so each count equals the number of rounds.
  for (std::uint64_t a : {16, 18, 32, 34}) EXPECT_EQ(present[a], rounds);
  // Each Boolean in about one message in twenty.
  for (std::uint64_t a : {17, 33}) {
    // One in twenty of 4000 messages is 200, and half to double of that is accepted: more than 100
    // and fewer than 400.
    EXPECT_GT(present[a], rounds / 20 / 2) << a;
    EXPECT_LT(present[a], rounds / 20 * 2) << a;
  }
}

TEST(MqttSimEdgeCounters, WhatAsksForARebirth) {
  auto with = [](std::vector<Metric> metrics) {
    Payload p;
    p.metrics = std::move(metrics);
    return encode_sparkplug_payload(p);
  };
  // Builds the command metric by name. Leaving out the value or the datatype gives the incomplete
  // variants.
  auto rebirth = [](std::optional<MetricValue> v, std::optional<std::uint32_t> type) {
    Metric m;
    m.name = "Node Control/Rebirth";
    m.datatype = type;
    m.value = std::move(v);
    return m;
  };
  // Carries the value true and the null mark together: the mark wins, so nothing is requested.
  Metric null_true = rebirth(MetricValue::of_bool(true), 11);
  null_true.is_null = true;
  // Alias 2 is the one the node's birth gives to this metric, yet a command has to name the metric
  // in full.
  Metric alias_only = rebirth(MetricValue::of_bool(true), 11);
  alias_only.name.reset();
  alias_only.alias = 2;
  Metric other = rebirth(MetricValue::of_bool(true), 11);
  other.name = "speed";
  struct Case {
    std::string what;
    Bytes payload;
    bool asks;
  };
  // One true Boolean under the right name is enough, even behind a false one, and its datatype may
  // be absent or unknown. A number does not count as true, and a payload that cannot be decoded
  // simply asks for nothing.
  const std::vector<Case> cases = {
      {"true", with({rebirth(MetricValue::of_bool(true), 11)}), true},
      {"true without a datatype", with({rebirth(MetricValue::of_bool(true), std::nullopt)}), true},
      {"true with an unknown datatype", with({rebirth(MetricValue::of_bool(true), 40)}), true},
      {"after a false one", with({rebirth(MetricValue::of_bool(false), 11), rebirth(MetricValue::of_bool(true), 11)}), true},
      {"false", with({rebirth(MetricValue::of_bool(false), 11)}), false},
      {"null", with({null_true}), false},
      {"valueless", with({rebirth(std::nullopt, 11)}), false},
      {"Int32-typed", with({rebirth(MetricValue::of_int(1), 3)}), false},
      {"alias only", with({alias_only}), false},
      {"another metric", with({other}), false},
      {"undecodable", {0x0a, 0xff, 0xff}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rebirth_requested(c.payload), c.asks) << c.what;
}
