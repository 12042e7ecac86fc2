// The Sparkplug B host view: births, deaths, data and commands of edge nodes and devices,
// the seq check, metric states by name or alias, and the STATE of primary hosts.
#include <gtest/gtest.h>

#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/encode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::sparkplug;

namespace {

using T = SparkplugMessageType;

// Feeds encoded Sparkplug messages to a SparkplugHostView and checks both the returned message
// info and the state left in the view. The small builders make metrics, payload() encodes them,
// and View applies the bytes under the right topic with a clock that moves on by one for each
// message. The order of messages within a test matters, because births, deaths and seq numbers
// decide how the next message is judged.
Metric metric(std::optional<std::string> name, std::optional<std::uint64_t> alias, std::optional<std::uint32_t> datatype,
              std::optional<MetricValue> value) {
  Metric m;
  m.name = std::move(name);
  m.alias = alias;
  m.datatype = datatype;
  m.value = std::move(value);
  return m;
}
Metric bdseq(std::uint64_t v) { return metric("bdSeq", std::nullopt, 8, MetricValue::of_long(v)); }
// Carries both a name and alias 3, so after a birth with this metric by_alias(3, ...) refers to
// the same one.
Metric temp(double v) { return metric("Temperature", 3, 10, MetricValue::of_double(v)); }
Metric by_alias(std::uint64_t alias, double v) { return metric(std::nullopt, alias, std::nullopt, MetricValue::of_double(v)); }

// Pass no seq for an NDEATH, as the tests do: the seq is then absent from the payload, which is
// not the same as 0.
Bytes payload(std::vector<Metric> metrics, std::optional<std::uint64_t> seq, std::optional<std::uint64_t> timestamp = 1000) {
  Payload p;
  p.timestamp = timestamp;
  p.seq = seq;
  p.metrics = std::move(metrics);
  Bytes b = encode_sparkplug_payload(p);
  return b;
}

// One host view with its own clock. Right after a message, now is the time at which that message
// was received, so tests can compare stored times with it exactly.
struct View {
  SparkplugHostView view;
  std::uint64_t now = 5000;
  SparkplugMessageInfo apply(T type, Bytes bytes, std::optional<std::string> device = std::nullopt, std::string node = "n1") {
    // The presence of a device picks the topic form; the group is "g" throughout, which node()
    // relies on for its lookup key.
    const SparkplugTopic topic = device ? sparkplug_device_topic("g", type, node, *device) : sparkplug_node_topic("g", type, node);
    return sparkplug_apply_message(view, topic, bytes, ++now);
  }
  SparkplugMessageInfo state(std::string host, std::string text) {
    Bytes b(text.begin(), text.end());
    return sparkplug_apply_message(view, sparkplug_state_topic(host), b, ++now);
  }
  // at() throws for a node the view does not hold, so a test that expects no node has to look at
  // view.nodes instead.
  SparkplugEdgeNode& node(std::string id = "n1") { return view.nodes.at({"g", id}); }
  // Gives the node the metrics bdSeq and Temperature, in that order. The next message is then
  // expected to carry seq + 1, so after born() it is 1.
  void born(std::uint64_t seq = 0, std::uint64_t bd = 0) { apply(T::NBIRTH, payload({bdseq(bd), temp(20)}, seq)); }
};

}  // namespace

TEST(MqttHostView, SeqCheckAcrossTheWrap) {
  // The gap fields after the label and time are the expected seq, the received one and the number
  // missed, counted modulo 256. For 10 then 9, 11 was expected, and from 11 up through 255 and 0
  // to 9 is 254 steps. For 255 then 0 the count wraps and nothing is missed.
  const struct {
    std::uint64_t first, second;
    std::optional<SeqGap> gap;
  } cases[] = {
      {255, 0, std::nullopt},
      {255, 1, SeqGap{"NDATA n1", 0, 0, 1, 1}},
      {10, 9, SeqGap{"NDATA n1", 0, 11, 9, 254}},
      {3, 4, std::nullopt},
      {4, 6, SeqGap{"NDATA n1", 0, 5, 6, 1}},
  };
  for (const auto& c : cases) {
    View v;
    v.born(c.first);
    auto info = v.apply(T::NDATA, payload({temp(21)}, c.second));
    // The time is set to 0 as in the table, so that the comparison covers the other fields only.
    if (info.gap) info.gap->at_ms = 0;
    EXPECT_EQ(info.gap, c.gap) << c.first << " then " << c.second;
    EXPECT_EQ(info.alert, c.gap.has_value());
    // The count goes on from the seq received, not from the one expected: after 4 then 6 the next
    // is 7. One loss is therefore reported once and not again with each later message.
    EXPECT_EQ(v.node().next_seq, static_cast<std::uint8_t>(c.second + 1));
    if (c.gap)
      EXPECT_EQ(v.node().rebirth_reason, "seq gap: expected " + std::to_string(c.gap->expected) + ", got " + std::to_string(c.second));
    else
      EXPECT_FALSE(v.node().rebirth_reason);
  }
}

TEST(MqttHostView, BirthsDeathsAndTheRebirthReason) {
  View v;
  // Data before any birth: the node is made offline with its reason, no gap.
  auto first = v.apply(T::NDATA, payload({temp(1)}, 7));
  EXPECT_TRUE(first.alert);
  EXPECT_FALSE(first.gap);
  EXPECT_FALSE(v.node().online);
  EXPECT_EQ(v.node().rebirth_reason, "NDATA before any NBIRTH of n1");
  EXPECT_FALSE(v.apply(T::NDATA, payload({}, 8)).gap);
  EXPECT_EQ(first.summary, "NDATA n1 · 1 metric · seq 7");

  // A device, then an NBIRTH: no gap, reason cleared, the device waits for its DBIRTH.
  v.apply(T::DBIRTH, payload({temp(1)}, 9), "pump");
  // A birth sets the count anew wherever it stood: seq 5 after seq 9 is no gap, and 6 is expected
  // next.
  auto birth = v.apply(T::NBIRTH, payload({bdseq(4), temp(20)}, 5));
  EXPECT_FALSE(birth.gap);
  EXPECT_FALSE(birth.alert);
  EXPECT_EQ(birth.summary, "NBIRTH n1 · 2 metrics · seq 5");
  EXPECT_EQ(v.node().next_seq, 6);
  EXPECT_FALSE(v.node().rebirth_reason);
  EXPECT_EQ(v.node().bd_seq, 4u);
  EXPECT_FALSE(v.node().devices.at("pump").online);
  // The device is offline without a time of death. That tells a device waiting for its DBIRTH from
  // one that died.
  EXPECT_FALSE(v.node().devices.at("pump").died_ms);

  // An NDEATH of an older birth is only a note.
  auto old = v.apply(T::NDEATH, payload({bdseq(3)}, std::nullopt));
  // The bdSeq ties a death to its birth. A late NDEATH with 3 must not take down the node that has
  // since been born with 4.
  EXPECT_EQ(old.summary, "NDEATH bdSeq 3 ignored: the current NBIRTH has bdSeq 4");
  EXPECT_FALSE(old.alert);
  EXPECT_TRUE(v.node().online);
  ASSERT_EQ(v.node().notes.size(), 1u);
  EXPECT_EQ(v.node().notes.back(), old.summary);

  // The matching NDEATH: offline, the online device dies with it, the seq restarts.
  v.apply(T::DBIRTH, payload({temp(1)}, 6), "pump");
  EXPECT_TRUE(v.node().devices.at("pump").online);
  auto death = v.apply(T::NDEATH, payload({bdseq(4)}, std::nullopt));
  EXPECT_EQ(death.summary, "NDEATH n1 · bdSeq 4");
  EXPECT_TRUE(death.alert);
  EXPECT_FALSE(v.node().online);
  EXPECT_TRUE(v.node().died_ms);
  EXPECT_FALSE(v.node().devices.at("pump").online);
  EXPECT_TRUE(v.node().devices.at("pump").died_ms);
  // With no expected seq left, the 40 that follows cannot be a gap; only the missing birth is
  // reported.
  EXPECT_FALSE(v.node().next_seq);
  auto after = v.apply(T::NDATA, payload({temp(2)}, 40));
  EXPECT_FALSE(after.gap);
  EXPECT_EQ(v.node().rebirth_reason, "NDATA before any NBIRTH of n1");

  // An NDEATH without bdSeq is accepted.
  v.born(0, 9);
  EXPECT_TRUE(v.apply(T::NDEATH, payload({}, std::nullopt)).alert);
  EXPECT_FALSE(v.node().online);
}

TEST(MqttHostView, BadPayloadsCommandsAndDevices) {
  View v;
  // A payload that cannot be decoded raises bad_payloads but makes no node, so noise on a topic
  // does not fill the view.
  auto empty = v.apply(T::NDATA, {});
  EXPECT_EQ(empty.summary, "NDATA n1 · bad protobuf: empty payload");
  EXPECT_TRUE(empty.alert);
  EXPECT_EQ(v.view.bad_payloads, 1u);
  EXPECT_TRUE(v.view.nodes.empty());
  EXPECT_EQ(v.apply(T::NBIRTH, {}).summary, "NBIRTH n1 · bad protobuf: empty payload");
  EXPECT_EQ(v.view.bad_payloads, 2u);
  // For a command an empty payload has a meaning, so it raises no alert, and it makes no node
  // either.
  auto cleared = v.apply(T::NCMD, {});
  EXPECT_EQ(cleared.summary, "NCMD n1 · empty: clears a retained command");
  EXPECT_FALSE(cleared.alert);
  EXPECT_EQ(cleared.message_type, T::NCMD);
  EXPECT_TRUE(v.view.nodes.empty());
  EXPECT_EQ(v.apply(T::DCMD, {}, "pump").summary, "DCMD pump · empty: clears a retained command");

  // A DCMD makes and counts the node, but no device.
  auto cmd = v.apply(T::DCMD, payload({metric("Reset", std::nullopt, 11, MetricValue::of_bool(true))}, std::nullopt), "pump");
  EXPECT_FALSE(cmd.alert);
  // The count is 1 and not more: the empty messages before this one left no trace on the node.
  EXPECT_EQ(v.node().messages, 1u);
  EXPECT_TRUE(v.node().devices.empty());
  // No metrics at all, a seq above 255.
  EXPECT_EQ(v.apply(T::NDATA, payload({}, 300)).summary, "NDATA n1 · 0 metrics · seq 300");
  // A seq outside 0 to 255 gives no base for the next check, so the expected value is dropped
  // rather than wrapped from 300.
  EXPECT_FALSE(v.node().next_seq);
  // Undecodable: not counted on the node.
  const std::uint64_t before = v.node().messages;
  // Both bytes have the continuation bit set, so the protobuf varint never ends and decoding
  // fails.
  v.apply(T::NDATA, Bytes{0xFF, 0xFF});
  EXPECT_EQ(v.node().messages, before);

  // Device texts.
  View d;
  // With neither birth seen, the reason names the missing NBIRTH. The next view has the NBIRTH,
  // and only then is the missing DBIRTH the reason.
  d.apply(T::DDATA, payload({temp(1)}, 0), "pump");
  EXPECT_EQ(d.node().rebirth_reason, "DDATA pump before any NBIRTH of n1");
  View e;
  e.born();
  e.apply(T::DDATA, payload({temp(1)}, 1), "pump");
  EXPECT_EQ(e.node().rebirth_reason, "DDATA pump before its DBIRTH");
  View f;
  f.born();
  f.apply(T::DBIRTH, payload({temp(1)}, 1), "pump");
  // Alias 3 is known from the DBIRTH; the other three metrics are not. The reason lists all of the
  // unknown ones in payload order, by alias, by name, or as having neither.
  auto ddata = f.apply(T::DDATA, payload({by_alias(3, 2), by_alias(8, 1), metric("Flow", std::nullopt, 10, MetricValue::of_double(1)),
                                          metric(std::nullopt, std::nullopt, 10, MetricValue::of_double(1))},
                                         2),
                       "pump");
  EXPECT_TRUE(ddata.alert);
  EXPECT_EQ(f.node().rebirth_reason, "DDATA pump: alias 8, metric Flow, a metric with neither name nor alias not in its DBIRTH");
  // The unknown metrics do not spoil the message: the known one beside them still takes its new
  // value.
  EXPECT_EQ(std::get<double>(f.node().devices.at("pump").metrics[0].latest.value->v), 2.0);
  auto ddeath = f.apply(T::DDEATH, payload({}, 3), "pump");
  EXPECT_TRUE(ddeath.alert);
  EXPECT_FALSE(f.node().devices.at("pump").online);
  // NDATA metrics missing from the NBIRTH.
  View g;
  g.born();
  g.apply(T::NDATA, payload({by_alias(7, 1)}, 1));
  EXPECT_EQ(g.node().rebirth_reason, "NDATA: alias 7 not in the NBIRTH");
}

TEST(MqttHostView, RingsKeepTheirLimits) {
  View v;
  v.born(0, 1);
  // After the birth's 0, the values 2, 4, 6 and so on each skip one number, so every message is a
  // gap: expected 1, 3, 5. The 65 gaps overflow the ring of 64 by one.
  for (int i = 0; i < 65; ++i) v.apply(T::NDATA, payload({}, static_cast<std::uint64_t>((2 * i + 2) % 256)));
  ASSERT_EQ(v.node().gaps.size(), 64u);
  EXPECT_EQ(v.node().gaps.front().expected, 3);  // the first gap (expected 1, got 2) dropped
  // None of the bdSeq values 100 to 132 matches the birth's 1, so each NDEATH leaves only a note
  // and the node stays online. The ring holds 32, so the note for 100 is gone.
  for (int i = 0; i < 33; ++i) v.apply(T::NDEATH, payload({bdseq(static_cast<std::uint64_t>(100 + i))}, std::nullopt));
  ASSERT_EQ(v.node().notes.size(), 32u);
  EXPECT_EQ(v.node().notes.front(), "NDEATH bdSeq 101 ignored: the current NBIRTH has bdSeq 1");
  for (int i = 0; i < 180; ++i) v.apply(T::NDATA, payload({temp(i)}, std::nullopt));
  // Index 1, because born() puts bdSeq first.
  const MetricState& t = v.node().metrics.at(1);
  ASSERT_EQ(t.history.size(), 180u);
  EXPECT_EQ(t.history.front().value, 0.0);  // the birth's 20 dropped by the 181st point
  EXPECT_EQ(t.history.back().value, 179.0);
  // The birth value is kept apart from the history, so it outlives the point that the ring
  // dropped.
  EXPECT_EQ(std::get<double>(t.birth.value->v), 20.0);
}

TEST(MqttHostView, MetricStatesByNameOrAlias) {
  View v;
  v.apply(T::NBIRTH, payload({metric("Other", 3, 3, MetricValue::of_int(1)), metric("Level", 5, 3, MetricValue::of_int(7)),
                              metric(std::nullopt, 9, 10, MetricValue::of_double(1)), metric("Dup", std::nullopt, 12, MetricValue::of_string("a")),
                              metric("Dup", std::nullopt, 12, MetricValue::of_string("b")), metric("Flag", 6, 11, MetricValue::of_bool(true))},
                             0));
  auto& n = v.node();
  ASSERT_EQ(n.metrics.size(), 5u);  // the nameless metric is not kept
  // Leaving out the nameless metric moves the later ones up: Other 0, Level 1, the two Dup 2 and
  // 3, Flag 4.
  ASSERT_EQ(n.metrics[4].history.size(), 1u);
  EXPECT_EQ(n.metrics[4].history.front().value, 1.0);  // Boolean true
  EXPECT_TRUE(n.metrics[2].history.empty());           // text
  // A name wins over an alias; an unknown alias; the nameless birth metric's alias.
  v.apply(T::NDATA, payload({metric("Temperature", 3, 10, MetricValue::of_double(1))}, 1));
  // Alias 3 belongs to Other here. A metric that carries a name is not looked up by its alias when
  // the name is unknown, or Other would take a value meant for Temperature.
  EXPECT_EQ(n.rebirth_reason, "NDATA: metric Temperature not in the NBIRTH");
  v.born();
  View w;
  w.apply(T::NBIRTH, payload({metric("Level", 5, 3, MetricValue::of_int(7)), metric(std::nullopt, 9, 10, MetricValue::of_double(1))}, 0));
  w.apply(T::NDATA, payload({by_alias(9, 1)}, 1));
  // The birth did carry alias 9, but without a name there was no metric to keep, so the alias
  // leads nowhere.
  EXPECT_EQ(w.node().rebirth_reason, "NDATA: alias 9 not in the NBIRTH");
  // By alias with the birth's datatype (Int32), or with its own (Double).
  View x;
  x.apply(T::NBIRTH, payload({metric("Level", 5, 3, MetricValue::of_int(7))}, 0));
  // The wire holds -2 as the unsigned 4294967294 and no datatype. Only the Int32 remembered from
  // the birth turns it back into -2.
  x.apply(T::NDATA, payload({metric(std::nullopt, 5, std::nullopt, MetricValue::of_int(static_cast<std::uint32_t>(-2)))}, 1));
  EXPECT_EQ(x.node().metrics[0].latest.value, (SparkplugValue{std::int64_t{-2}}));
  // A datatype in the data message wins over the one from the birth for that value.
  x.apply(T::NDATA, payload({metric(std::nullopt, 5, 10, MetricValue::of_double(2.5))}, 2));
  EXPECT_EQ(x.node().metrics[0].latest.value, (SparkplugValue{2.5}));
  // Null: no value, no point, the times renewed.
  Metric null = metric("Level", std::nullopt, 3, std::nullopt);
  null.is_null = true;
  // 2^63 is one more than the largest signed 64-bit number.
  null.timestamp = 1ull << 63;  // above the signed range: no timestamp
  const std::size_t points = x.node().metrics[0].history.size();
  x.apply(T::NDATA, payload({null}, 3));
  const MetricState& level = x.node().metrics[0];
  EXPECT_FALSE(level.latest.value);
  EXPECT_FALSE(level.latest.timestamp_ms);
  EXPECT_EQ(level.latest.received_ms, x.now);
  // A null adds no point, so a gap in the values does not show up in the history as a zero.
  EXPECT_EQ(level.history.size(), points);
  EXPECT_EQ(level.birth.value, (SparkplugValue{std::int64_t{7}}));
  // The same name twice: data updates the first.
  v.apply(T::NBIRTH, payload({metric("Dup", std::nullopt, 12, MetricValue::of_string("a")),
                              metric("Dup", std::nullopt, 12, MetricValue::of_string("b"))},
                             0));
  // The metric has neither alias nor datatype: the name finds the first Dup, and the birth's
  // datatype lets the text be read.
  v.apply(T::NDATA, payload({metric("Dup", std::nullopt, std::nullopt, MetricValue::of_string("c"))}, 1));
  EXPECT_EQ(v.node().metrics[0].latest.value, (SparkplugValue{std::string("c")}));
  EXPECT_EQ(v.node().metrics[1].latest.value, (SparkplugValue{std::string("b")}));
  // Lookups.
  ASSERT_TRUE(find_sparkplug_node(x.view, "g", "n1"));
  EXPECT_FALSE(find_sparkplug_node(x.view, "g", "n2"));
  // The lookup returns the address of the stored metric, not a copy. No device means the node's
  // own metrics, and an unknown device gives null.
  EXPECT_EQ(find_sparkplug_metric(x.node(), std::nullopt, "Level"), &x.node().metrics[0]);
  EXPECT_FALSE(find_sparkplug_metric(x.node(), std::string_view("pump"), "Level"));
}

TEST(MqttHostView, StateOfPrimaryHosts) {
  // "online" must be a JSON boolean and "timestamp" a whole, non-negative number written as an
  // integer: 1.0 and 1e3 are refused although their values are whole. 18446744073709551616 is 2^64
  // and does not fit in 64 bits.
  const struct {
    std::string payload;
    std::string summary;
    bool alert;
  } cases[] = {
      {"{\"online\":true,\"timestamp\":1700000000000}\n", "STATE scada · online", false},
      {"{\"online\":false,\"timestamp\":5}", "STATE scada · offline", true},
      {"{\"online\":\"true\",\"timestamp\":5}", "STATE scada · no boolean \"online\"", true},
      {"[true]", "STATE scada · no boolean \"online\"", true},
      {"{\"timestamp\":5}", "STATE scada · no boolean \"online\"", true},
      {"{\"online\":true}", "STATE scada · no number \"timestamp\"", true},
      {"{\"online\":true,\"timestamp\":-1}", "STATE scada · no number \"timestamp\"", true},
      {"{\"online\":true,\"timestamp\":1.0}", "STATE scada · no number \"timestamp\"", true},
      {"{\"online\":true,\"timestamp\":1e3}", "STATE scada · no number \"timestamp\"", true},
      {"{\"online\":true,\"timestamp\":18446744073709551616}", "STATE scada · no number \"timestamp\"", true},
  };
  for (const auto& c : cases) {
    View v;
    auto info = v.state("scada", c.payload);
    EXPECT_EQ(info.summary, c.summary) << c.payload;
    EXPECT_EQ(info.alert, c.alert) << c.payload;
    EXPECT_EQ(info.message_type, std::nullopt) << c.payload;
    EXPECT_FALSE(info.seq);
    // Only the summaries "online" and "offline" end in "line"; the refusals end in a quotation
    // mark. So this expects a stored host for the two good payloads and none for the others.
    EXPECT_EQ(v.view.hosts.count("scada"), c.summary.ends_with("line") ? 1u : 0u) << c.payload;
  }
  View v;
  v.state("scada", "{\"online\":true,\"timestamp\":1700000000000}");
  EXPECT_EQ(v.view.hosts.at("scada"), (PrimaryHostState{true, 1700000000000, v.now}));
  // The object before the x is valid by itself, but the text is refused as a whole, so its false
  // does not reach the stored state.
  auto trailing = v.state("scada", "{\"online\":false,\"timestamp\":2} x");
  EXPECT_TRUE(trailing.summary.starts_with("STATE scada · not JSON: ")) << trailing.summary;
  EXPECT_NE(trailing.summary.find("column"), std::string::npos) << trailing.summary;
  EXPECT_TRUE(trailing.alert);
  EXPECT_TRUE(v.view.hosts.at("scada").online);  // the last good state stays
  auto cleared = v.state("scada", "");
  EXPECT_EQ(cleared.summary, "STATE scada · cleared");
  EXPECT_FALSE(cleared.alert);
  EXPECT_TRUE(v.view.hosts.empty());
  // Clearing a host that was never seen gives the same summary and is no error.
  EXPECT_EQ(v.state("never", "").summary, "STATE never · cleared");
}

TEST(MqttHostView, ANodeOrDeviceIsUnknownUntilABirthOrADeathSaysOtherwise) {
  using L = SparkplugLife;
  // A step without a device goes to the node's own topic.
  struct Step {
    T type;
    std::optional<std::string> device;
  };
  // Unknown means that no birth or death has settled the matter, and data or commands do not
  // settle it. An NDEATH takes along a device that was online, but leaves one that was never born
  // Unknown. A new NBIRTH sets a born device back to Unknown, not to Dead.
  const struct {
    const char* name;
    std::vector<Step> steps;
    L node, device;  // the device "d1"
    bool device_died;
  } cases[] = {
      {"device data only", {{T::DDATA, "d1"}, {T::DDATA, "d1"}}, L::Unknown, L::Unknown, false},
      {"a command to the device", {{T::DCMD, "d1"}, {T::DDATA, "d1"}}, L::Unknown, L::Unknown, false},
      {"node data, then device data", {{T::NDATA, {}}, {T::DDATA, "d1"}}, L::Unknown, L::Unknown, false},
      {"a born node, device data", {{T::NBIRTH, {}}, {T::DDATA, "d1"}}, L::Online, L::Unknown, false},
      {"an NDEATH before any birth", {{T::DDATA, "d1"}, {T::NDEATH, {}}}, L::Dead, L::Unknown, false},
      {"a DDEATH of a device never born", {{T::NBIRTH, {}}, {T::DDEATH, "d1"}}, L::Online, L::Dead, true},
      {"born, then the node reborn", {{T::NBIRTH, {}}, {T::DBIRTH, "d1"}, {T::NBIRTH, {}}}, L::Online, L::Unknown, false},
      {"born, then the node's NDEATH", {{T::NBIRTH, {}}, {T::DBIRTH, "d1"}, {T::NDEATH, {}}}, L::Dead, L::Dead, true},
      {"born", {{T::NBIRTH, {}}, {T::DBIRTH, "d1"}, {T::DDATA, "d1"}}, L::Online, L::Online, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    View v;
    std::uint64_t seq = 0;
    for (const auto& s : c.steps) {
      std::vector<Metric> metrics = {temp(1)};
      // Birth and death carry the same bdSeq 0; with different values the NDEATH would be ignored
      // as one of an older birth.
      if (s.type == T::NBIRTH || s.type == T::NDEATH) metrics.push_back(bdseq(0));
      // seq++ runs only when the message is not an NDEATH, so the numbers stay without gaps.
      v.apply(s.type, payload(std::move(metrics), s.type == T::NDEATH ? std::nullopt : std::optional<std::uint64_t>(seq++)),
              s.device, "EdgeC");
      v.now += 60'000;  // the clock moves on between messages
    }
    const SparkplugEdgeNode& node = v.node("EdgeC");
    EXPECT_EQ(sparkplug_life(node), c.node);
    EXPECT_EQ(node.died_ms.has_value(), c.node == L::Dead);
    // The device must exist in every case. A DCMD does not make one, so the command case has a
    // DDATA after it.
    const SparkplugDevice& device = node.devices.at("d1");
    EXPECT_EQ(sparkplug_life(device), c.device);
    EXPECT_EQ(device.died_ms.has_value(), c.device_died);
    EXPECT_EQ(device.online, c.device == L::Online);
  }
}
