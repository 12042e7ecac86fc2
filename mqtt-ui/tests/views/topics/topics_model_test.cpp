// The topics page's model: kinds and segments, the filter and the row order, the selection
// rule, rates and ages, the inspector's texts and chart samples, the payload notes, the
// publish box's line and requests, and the CSV export with its failures.
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "korv/read_file.hpp"
#include "env_guard.hpp"
#include "korv_test/temp_dir.hpp"
#include "views/common/glyph.hpp"
#include "views/topics/details_model.hpp"
#include "views/sparkplug/json_tree.hpp"
#include "views/topics/payload_model.hpp"
#include "views/topics/publish_model.hpp"
#include "views/topics/topics_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::TopicEntry;
// The fixed clock, in milliseconds. Ages, rates and chart slots are offsets from it, and the
// export's file name carries it in whole seconds.
constexpr std::int64_t now = 1'700'000'100'000;

mqtt::Bytes bytes_of(std::string_view s) { return mqtt::Bytes(s.begin(), s.end()); }

// Without a payload the entry has no last message and a count of 0, and the qos argument is
// ignored. An empty payload is another case: a message did arrive, with zero bytes.
TopicEntry topic(std::string name, std::optional<std::string_view> payload = std::nullopt, std::uint8_t qos = 0) {
  TopicEntry t;
  t.name = std::move(name);
  if (payload) {
    mqtt::engine::LastMessage last;
    last.payload = bytes_of(*payload);
    last.qos = qos;
    last.time_ms = now - 1000;
    t.last = std::move(last);
    t.messages = 1;
  }
  return t;
}

// Takes the list by value, so it can move the entries out. The name is copied first, because the
// entry it comes from is moved into the same call.
TopicTable table_of(std::vector<TopicEntry> topics) {
  TopicTable table;
  for (auto& t : topics) {
    std::string name = t.name;
    table.emplace(std::move(name), std::move(t));
  }
  return table;
}

// The rows only refer to entries of the table, so the table must outlive them.
std::vector<std::string> names(const std::vector<TopicRef>& rows) {
  std::vector<std::string> out;
  for (TopicRef r : rows) out.push_back(r->name);
  return out;
}

TEST(TopicKinds, SparkplugJsonSysAndOther) {
  struct Case {
    const char* name;
    std::optional<std::string_view> payload;
    std::uint8_t kind;
  };
  // The name decides first: a complete Sparkplug name counts without a payload, and $SYS/ wins
  // over JSON. DDATA needs a device level and NDATA must not have one; a name that fails this
  // falls back on its payload. That is JSON when { or [ is the first character after blanks.
  const Case cases[] = {
      {"spBv1.0/G/NDATA/edge", "x", kind_sparkplug},
      {"spBv1.0/G/DDATA/edge/dev", std::nullopt, kind_sparkplug},
      {"spBv1.0/G/DDATA/edge", "{}", kind_json},
      {"spBv1.0/G/NDATA/edge/dev", "x", kind_other},
      {"spBv1.0//NDATA/edge", "x", kind_other},
      {"spBv1.0/STATE/host", "{\"online\":true}", kind_json},
      {"spBv1.0/STATE/host", std::nullopt, kind_other},
      {"$SYS/broker/version", "{\"v\":1}", kind_sys},
      {"$SYS", "{}", kind_json},
      {"$SYSTEM/x", "x", kind_other},
      {"a/b", "  [1,2]", kind_json},
      {"a/b", "  x", kind_other},
      {"a/b", "\xFF{", kind_other},
  };
  for (const auto& c : cases) EXPECT_EQ(topic_kind(topic(c.name, c.payload)), c.kind) << c.name << " " << c.payload.value_or("-");
}

TEST(TopicSegments, CountTheWholeTableAndKeepSysApart) {
  auto retained_sys = topic("$SYS/broker/retained", "1");
  retained_sys.retained_present = true;
  auto retained = topic("a/r", "{}");
  retained.retained_present = true;
  const auto table = table_of({topic("$SYS/broker/clients/connected", "3"), topic("a/b", "x"), retained, retained_sys,
                               topic("$SYS", "x"), topic("spBv1.0/G/DDATA/e/d")});
  // In the order All, Sparkplug, JSON, Retained, $SYS. The two topics below $SYS/ count only in
  // the last place, even the retained one, so All is 4 and Retained is 1. The bare $SYS is an
  // ordinary topic.
  EXPECT_EQ(segment_counts(table), (std::array<std::uint64_t, 5>{4, 1, 1, 1, 2}));
  EXPECT_EQ(names(topic_rows(table, segment_sys, "")),
            (std::vector<std::string>{"$SYS/broker/clients/connected", "$SYS/broker/retained"}));
  EXPECT_EQ(names(topic_rows(table, segment_retained, "")), (std::vector<std::string>{"a/r"}));
  EXPECT_EQ(names(topic_rows(table, segment_all, "")),
            (std::vector<std::string>{"$SYS", "a/b", "a/r", "spBv1.0/G/DDATA/e/d"}));
}

TEST(TopicFilterText, SubstringsIgnoreCaseWildcardsDoNot) {
  const auto table = table_of({topic("room/north/temp"), topic("a/b/c"), topic("a/b/c/d"), topic("a"), topic("a/b"),
                               topic("$SYS/x"), topic("Straße/x")});
  struct Case {
    const char* filter;
    std::uint8_t segment;
    std::vector<std::string> rows;
  };
  // Blanks around the filter are dropped. With wildcards, a/# also takes its parent a, $share/g/
  // is skipped before matching, and a leading + does not reach $SYS/x even in its own segment.
  // Plain text is compared by case folding, which turns ß into ss, so STRASSE finds Straße;
  // lowering the letters alone would not.
  const Case cases[] = {
      {"North", segment_all, {"room/north/temp"}},
      {"  north  ", segment_all, {"room/north/temp"}},
      {"room/North/#", segment_all, {}},
      {"room/north/#", segment_all, {"room/north/temp"}},
      {"a/+/c", segment_all, {"a/b/c"}},
      {"a/#", segment_all, {"a", "a/b", "a/b/c", "a/b/c/d"}},
      {"$share/g/a/+", segment_all, {"a/b"}},
      {"+/x", segment_sys, {}},
      {"$SYS/+", segment_sys, {"$SYS/x"}},
      {"a/#/b", segment_all, {}},
      {"a+", segment_all, {}},
      {"STRASSE", segment_all, {"Straße/x"}},
      {"STRAßE", segment_all, {"Straße/x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(topic_rows(table, c.segment, c.filter)), c.rows) << c.filter;
  EXPECT_TRUE(topic_filter("a/#").wildcard);
  EXPECT_FALSE(topic_filter("a/b").wildcard);
  // The text shows the filter as trimmed for matching. One of blanks alone counts as no filter and
  // gets the text for an empty view.
  EXPECT_EQ(empty_rows_text("  room  "), "Nothing received matches room.");
  EXPECT_EQ(empty_rows_text("a/#/b"), "Nothing received matches a/#/b.");
  EXPECT_EQ(empty_rows_text(" "), "Nothing arrived on this view yet.");
}

TEST(TopicRowOrder, PrefixFirstAndSysLast) {
  // Given out of order on purpose. Capital B (0x42) sorts before small a (0x61), and a name comes
  // before the longer names it begins.
  const auto table = table_of({topic("a/b/c"), topic("a/b"), topic("B"), topic("$SYS/z")});
  // The walk hands out one matching row per call and a null at the end, the same rows that
  // topic_rows collects at once.
  TopicRowFilter walk(table, segment_all, topic_filter(""));
  std::vector<std::string> walked;
  while (TopicRef t = walk.next()) walked.push_back(t->name);
  EXPECT_EQ(walked, (std::vector<std::string>{"B", "a/b", "a/b/c"})) << "byte order, $SYS left out of All";
}

TEST(TopicSelection, KeptWhileListedElseColdRoomElseFirst) {
  const auto table = table_of({topic("a/b"), topic("spBv1.0/G/DDATA/gw/cold-room-1"), topic("z")});
  TopicsPageState state;
  auto rows = topic_rows(table, segment_all, "");
  // Besides returning the row, the call writes its name into state, so the choice holds on the
  // next call while it is listed.
  EXPECT_EQ(settle_topic_selection(state, rows)->name, "spBv1.0/G/DDATA/gw/cold-room-1");
  EXPECT_EQ(state.selected, "spBv1.0/G/DDATA/gw/cold-room-1") << "stored though it is not first";
  state.selected = "z";
  EXPECT_EQ(settle_topic_selection(state, rows)->name, "z");
  // The filter hides z. With the cold room hidden as well, the default falls to the first row
  // left.
  rows = topic_rows(table, segment_all, "a/b");
  EXPECT_EQ(settle_topic_selection(state, rows)->name, "a/b") << "a hidden selection moves to the default";
  EXPECT_EQ(state.selected, "a/b");
  // With no rows there is nothing to select, so callers must expect a null.
  EXPECT_EQ(settle_topic_selection(state, {}), nullptr);
}

TEST(TopicRates, CellsAndTheWindowEdge) {
  struct Case {
    int arrivals;
    std::string text;
  };
  // The rate is the arrivals of the last 30 s divided by 30: 15 give 0.50, 45 give 1.5 and 3 give
  // 0.10. Below one it has two decimals, above it one, and none at all is a bare 0.
  const Case cases[] = {{15, "0.50"}, {45, "1.5"}, {0, "0"}, {3, "0.10"}};
  for (const auto& c : cases) {
    TopicEntry t = topic("a", "x");
    // Spreads the arrivals from 29 s ago towards now, so they all lie inside the window and the
    // count alone sets the rate.
    for (int i = 0; i < c.arrivals; ++i) t.arrivals.push_back(now - 29'000 + i * (29'000 / std::max(c.arrivals, 1)));
    EXPECT_EQ(rate_cell_text(topic_rate(t, now)), c.text) << c.arrivals;
  }
  TopicEntry edge = topic("a", "x");
  // The window excludes its old end and includes now, so one arrival of the three counts: 1 / 30
  // is 0.033, shown as 0.03.
  edge.arrivals = {now - 30'000, now, now + 5'000};
  EXPECT_EQ(rate_cell_text(topic_rate(edge, now)), "0.03") << "the arrival 30 s old and the future one are left out";
  EXPECT_EQ(messages_texts(edge, now).second, " \u00b7 0.03/s \u00b7 last 30 s");
}

TEST(TopicAges, OnlyASilentDdataWarns) {
  struct Case {
    const char* name;
    std::int64_t age;
    bool warns;
  };
  // The warning needs more than 30 s, so 30,000 ms does not warn and 30,001 does. It is kept to
  // device data: a node's NDATA or a plain topic may be silent for as long without one.
  const Case cases[] = {
      {"spBv1.0/G/DDATA/e/d", 31'000, true},    {"spBv1.0/G/DDATA/e/d", 30'001, true},
      {"spBv1.0/G/DDATA/e/d", 30'000, false},   {"spBv1.0/G/NDATA/e", 31'000, false},
      {"plain/topic", 31'000, false},
  };
  for (const auto& c : cases) {
    TopicEntry t = topic(c.name, "x");
    t.last->time_ms = now - c.age;
    EXPECT_EQ(age_warns(t, now), c.warns) << c.name << " " << c.age;
  }
  EXPECT_FALSE(age_warns(topic("spBv1.0/G/DDATA/e/d"), now)) << "nothing received: no age";
  // A topic without a message shows QoS 0, the same text as one received at QoS 0.
  EXPECT_EQ(qos_cell_text(topic("a")), "0");
  EXPECT_EQ(qos_cell_text(topic("a", "x", 2)), "2");
}

TEST(TopicInspectorHeader, TitleSubtitleAndContentLine) {
  EXPECT_EQ(inspector_title("site/line1/temp"), "temp");
  EXPECT_EQ(inspector_title("flat"), "flat");
  // The title is what follows the last slash, so a name that ends in one has an empty title.
  EXPECT_EQ(inspector_title("ends/"), "");
  EXPECT_EQ(inspector_subtitle(topic("spBv1.0/G/NDATA/e")), "NDATA \u00b7 edge node");
  // On a Sparkplug topic the subtitle gives the message type and the sender's kind; elsewhere it
  // gives the last message's QoS.
  EXPECT_EQ(inspector_subtitle(topic("spBv1.0/G/DDATA/e/d")), "DDATA \u00b7 device");
  EXPECT_EQ(inspector_subtitle(topic("spBv1.0/STATE/h")), "STATE \u00b7 host");
  EXPECT_EQ(inspector_subtitle(topic("a", "x", 1)), "QoS 1");
  EXPECT_EQ(inspector_subtitle(topic("a")), "QoS 0");
  TopicEntry typed = topic("a", "{}");
  typed.last->properties.push_back(mqtt::MqttProperty::text(mqtt::PropertyKind::ContentType, "application/json"));
  EXPECT_EQ(inspector_content_line(typed), "Content Type application/json");
  // Without a Content Type the line falls back on the Sparkplug namespace for such a topic, and
  // otherwise says that the format is unspecified.
  EXPECT_EQ(inspector_content_line(topic("a", "x")), "Payload format unspecified");
  EXPECT_EQ(inspector_content_line(topic("spBv1.0/G/DDATA/e/d", "x")), "Sparkplug B \u00b7 spBv1.0");
}

TEST(TopicInspectorRows, QosRetainSubscriptionsAndProperties) {
  TopicEntry t = topic("site/line1/temp", "{}", 1);
  EXPECT_EQ(qos_retain_texts(t), (std::pair<std::string, std::string>{"1 \u00b7 RETAIN 0", ""}));
  // Two facts are kept apart: whether the broker holds a retained copy, and whether the last
  // message came with RETAIN 1. A message forwarded live to an existing subscription normally has
  // the bit cleared, so the first can be true without the second.
  t.retained_present = true;
  EXPECT_EQ(qos_retain_texts(t).second, " \u00b7 retained on the broker, forwarded live with RETAIN 0");
  t.last->retain = true;
  EXPECT_EQ(qos_retain_texts(t), (std::pair<std::string, std::string>{"1 \u00b7 RETAIN 1", " \u00b7 the broker's retained copy"}));

  mqtt::engine::MqttSessionRecord s;
  mqtt::engine::SubscriptionRow all, plain, other;
  all.filter = "#";
  all.identifier = 1;
  plain.filter = "site/+/temp";
  other.filter = "$SYS/#";
  other.identifier = 2;
  mqtt::engine::SubscriptionRow shared, shared_elsewhere, shared_without_id;
  shared.filter = "$share/g1/site/#";
  shared.identifier = 3;
  shared_elsewhere.filter = "$share/g2/site/#";
  shared_elsewhere.identifier = 4;
  shared_without_id.filter = "$share/g3/site/+/temp";
  s.subscription_rows = {all, plain, other, shared, shared_elsewhere, shared_without_id};
  mqtt::engine::TopicEntry temp;
  temp.name = "site/line1/temp";
  // The identifiers that came with its messages. Group g1 has 3 and is listed; g2 has 4 and is
  // left out, although its filter matches. Group g3 has no identifier to compare, so its match is
  // enough. $SYS/# does not match, and the lines keep the order of the rows.
  temp.delivered_by = {1, 3};
  // A share group's member lists the topic only when the broker handed it a message of it.
  EXPECT_EQ(subscription_lines(s, temp),
            (std::vector<SubscriptionLine>{{"1 #", 1u}, {"site/+/temp", std::nullopt}, {"3 $share/g1/site/#", 3u},
                                           {"$share/g3/site/+/temp", std::nullopt}}));

  mqtt::Properties props;
  // Given first to show that it is skipped: four properties make three lines, and the others keep
  // their order.
  props.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::PayloadFormatIndicator, 1));
  props.push_back(mqtt::MqttProperty::text(mqtt::PropertyKind::ContentType, "application/json"));
  props.push_back(mqtt::MqttProperty::user("a", "b"));
  props.push_back(mqtt::MqttProperty::binary(mqtt::PropertyKind::CorrelationData, {0x01, 0x02}));
  const auto lines = property_lines(props);
  ASSERT_EQ(lines.size(), 3u) << "no Payload Format Indicator row";
  EXPECT_EQ(lines[0].name, "Content Type");
  EXPECT_EQ(lines[0].id, " 0x03");
  EXPECT_EQ(lines[1].name, "User Property");
  EXPECT_EQ(lines[1].id, " 0x26");
  EXPECT_EQ(lines[2].id, " 0x09");
}

TEST(TopicChartSamples, TwoMinutesOfSeconds) {
  // A single sample from five minutes ago still fills the 120 slots, as the last known value. That
  // it is too old to be worth a chart is for has_recent_sample to say.
  std::vector<TimeSample> old{{now - 300'000, 5}};
  auto v = sample_two_minutes(old, now);
  for (float x : v) EXPECT_EQ(x, 5.0f);
  EXPECT_FALSE(has_recent_sample(old, now));

  std::vector<TimeSample> two{{now - 60'000, 2}, {now - 30'000, 3}, {now + 1'000, 9}};
  v = sample_two_minutes(two, now);
  // Slot j stands for now - 119 s + j s, so slot 89 is 30 s ago and the first to show 3. Slots 0
  // to 58 lie before the first sample and take its value 2 as well.
  for (std::size_t j = 0; j <= 88; ++j) EXPECT_EQ(v[j], 2.0f) << j;
  // The sample stamped one second after now must not reach even the last slot, which is now
  // itself.
  for (std::size_t j = 89; j < 120; ++j) EXPECT_EQ(v[j], 3.0f) << j << ": a later sample is never used";

  std::vector<TimeSample> exact{{now - 119'000 + 5'000, 7}};
  EXPECT_EQ(sample_two_minutes(exact, now)[5], 7.0f) << "a sample stamped exactly t_j counts for j";

  v = sample_two_minutes({}, now);
  // With no sample the slots are NaN, so nothing can be mistaken for a real 0. The number of
  // decimals is still defined, as 1.
  for (float x : v) EXPECT_TRUE(std::isnan(x));
  EXPECT_EQ(chart_decimals(v), 1u);

  std::vector<TimeSample> edge{{now - 120'000, 1}};
  EXPECT_FALSE(has_recent_sample(edge, now)) << "exactly two minutes old is not recent";
  // One millisecond younger than two minutes is enough, so the old end of the span is excluded.
  edge[0].time_ms += 1;
  EXPECT_TRUE(has_recent_sample(edge, now));

  // One value with a fraction gives the whole chart a decimal, so its labels agree with one
  // another.
  std::array<float, 3> whole{20, 21, 22}, half{20, 20.5f, 22};
  EXPECT_EQ(chart_decimals(whole), 0u);
  EXPECT_EQ(chart_decimals(half), 1u);

  std::deque<mqtt::engine::TopicSample> ring{{1, 1.5}, {2, 2.5}};
  // Turns the ring into a plain list in the same order, oldest first.
  const auto points = ordered_points(ring);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].value, 2.5);
}

TEST(TopicChartChoice, MetricsSeriesNamesAndUnits) {
  mqtt::engine::SparkplugDevice d;
  // The name can rule a metric out as well as its type: alarm_code and count share type 3, and
  // only count is chartable. That leaves temp and count of the five.
  for (auto [name, type] : std::initializer_list<std::pair<const char*, std::uint8_t>>{
           {"bdSeq", 4}, {"alarm_code", 3}, {"mode", 12}, {"temp", 9}, {"count", 3}}) {
    mqtt::engine::MetricState m;
    m.name = name;
    m.datatype = type;
    d.metrics.push_back(m);
  }
  const auto chartable = chartable_metrics(d);
  ASSERT_EQ(chartable.size(), 2u);
  EXPECT_EQ(chartable[0]->name, "temp");
  // Keeps the first two metrics, bdSeq and alarm_code. The list made above refers to elements of
  // this vector, so it is not used after the erase.
  d.metrics.erase(d.metrics.begin() + 2, d.metrics.end());
  EXPECT_TRUE(chartable_metrics(d).empty()) << "bdSeq and alarm_code alone give no chart";

  // The spans refer to the text without copying it. The arguments are string literals, which live
  // as long as the program.
  const auto bytes = [](std::string_view s) { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  EXPECT_EQ(value_series_name(bytes("{\"ts\":1700000000000,\"temp\":21.5}")), "$.temp");
  // The name is that of the first member that is a number and not ts, so the string member is
  // passed over as well. A bare number, or an object with nothing else to plot, is called value.
  EXPECT_EQ(value_series_name(bytes("{\"name\":\"x\",\"ts\":1,\"n\":3}")), "$.n");
  EXPECT_EQ(value_series_name(bytes("42")), "value");
  EXPECT_EQ(value_series_name(bytes("{\"ts\":1}")), "value");
  EXPECT_EQ(value_series_name(bytes("not json")), "value");

  MqttTopicMap first, second;
  // The two entries name temp in different fields, and the lookup accepts either. The first has an
  // empty unit, so the search goes on to the second map.
  first.current.entries.push_back({"t", "temp", std::nullopt, "tag1", ""});
  second.current.entries.push_back({"t", std::nullopt, "temp", "tag2", "\u00b0C"});
  EXPECT_EQ(topic_map_unit({first, second}, "t", "temp"), "\u00b0C") << "an empty unit lets a later map give one";
  EXPECT_EQ(topic_map_unit({first, second}, "u", "temp"), "");
}

TEST(TopicJsonRows, OrderDepthAndNumberTexts) {
  const auto value = parse_json_node("{\"b\": 1.50, \"a\": [true, null, \"x\"], \"c\": {}}\n");
  ASSERT_TRUE(value);
  const auto rows = json_tree_entries(*value, 0);
  // The outer object has no row of its own: b, a, the three elements of a, and c make six. They
  // stay in document order, so b comes before a, and the elements have their index as name and
  // depth 1.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (JsonTreeRow{0, "b", {"1.50", ValueCellKind::number}, false})) << "the number's text kept";
  EXPECT_EQ(rows[1], (JsonTreeRow{0, "a", {"[3]", ValueCellKind::other}, true}));
  EXPECT_EQ(rows[2], (JsonTreeRow{1, "0", {"true", ValueCellKind::boolean}, false}));
  EXPECT_EQ(rows[4].value.text, "\"x\"");
  EXPECT_EQ(rows[5].value.text, "{\u2026}");
  // Blanks after the value are accepted, as in the text above with its line break, but further
  // text is not.
  EXPECT_FALSE(parse_json_node("{} x"));
  EXPECT_FALSE(parse_json_node(""));
  EXPECT_TRUE(parse_json_node(std::string(128, '[') + std::string(128, ']')));
  // The limit is exact: 128 nested arrays parse and 129 do not. It bounds the depth for text that
  // comes from a broker.
  EXPECT_FALSE(parse_json_node(std::string(129, '[') + std::string(129, ']'))) << "nested past 128 levels";
  EXPECT_FALSE(parse_json_node(std::string(100000, '['))) << "deep and unfinished text does not crash";
}

TEST(TopicPayloadNotes, KindsNotesAndTheDebugForm) {
  // One identity without a Sparkplug topic and one with it; the kind depends on this as well as on
  // the bytes.
  SparkplugIdentity plain, device;
  device.topic = mqtt::sparkplug::parse_sparkplug_topic("spBv1.0/G/DDATA/e/d");
  const auto bytes = [](std::string_view s) { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  EXPECT_EQ(payload_header_text(plain, bytes("{\"ts\":1700000000000,\"temp\":21.5}")), "JSON \u00b7 32 B");
  EXPECT_EQ(payload_kind(plain, bytes("hello")), "text");
  // 0xC3 needs a continuation byte after it and 0x28 is not one, so two bytes are enough to make
  // the payload binary.
  EXPECT_EQ(payload_kind(plain, bytes("\xC3\x28")), "binary");
  // On a Sparkplug topic the name decides, even when the bytes look like JSON.
  EXPECT_EQ(payload_kind(device, bytes("{}")), "Sparkplug B");
  EXPECT_EQ(not_utf8_note(12, false), "Not UTF-8: 12 bytes of binary. Pick Decoded or Hex.");
  EXPECT_EQ(not_utf8_note(12, true), "Not UTF-8: 12 bytes of protobuf. Pick Decoded or Hex.");
  EXPECT_EQ(empty_payload_note(true), "Zero-length payload: a retained empty message clears what the broker kept.");
  EXPECT_EQ(empty_payload_note(false), "Zero-length payload.");
  // Quote, backslash and line break are each written as an escape, so the message stays on one
  // line between its quotes.
  EXPECT_EQ(sp_error_debug({7, "bad \"tag\"\\\n"}), "SpError { at: 7, message: \"bad \\\"tag\\\"\\\\\\n\" }");
  EXPECT_EQ(no_metrics_note(mqtt::sparkplug::SparkplugMessageType::DDEATH), "No metrics: DDEATH carries only timestamp and seq.");
  EXPECT_EQ(no_metrics_note(mqtt::sparkplug::SparkplugMessageType::NDATA), "No metrics: NDATA carries nothing else.");
  // A payload with neither timestamp nor seq says so with a dash and "none"; a 0 would read as a
  // real value.
  EXPECT_EQ(sparkplug_caption({}, 4), "timestamp \u2014 \u00b7 seq none \u00b7 4 bytes protobuf");
  EXPECT_EQ(datatype_label(9), "Float");
  EXPECT_EQ(datatype_label(34), "DateTimeArray");
  // 34 is the last known code. One beyond it and a missing one give the same mark.
  EXPECT_EQ(datatype_label(35), "?");
  EXPECT_EQ(datatype_label(std::nullopt), "?");
}

// What the payload pane says of a payload the topic table kept only the first 64 KiB of: the
// whole size in the header, what was left off, and the kept text without a split character.
TEST(TopicPayloadCut, TheHeaderTheNoteAndTheKeptCharacters) {
  SparkplugIdentity plain;
  struct Case {
    std::string name;
    std::string kept;
    std::uint64_t cut;
    std::size_t whole;  // bytes of `kept` shown as text
    std::string header;
    std::optional<std::string> note;
  };
  // The three-byte case keeps 4 bytes and shows 2; the header still counts them: 2 + 2 + 20905984
  // = 20905988. Trimming needs a cut, so the second case keeps its broken end and is binary. A run
  // of stray continuation bytes is not a split character and stays whole, at 5 bytes.
  const std::vector<Case> cases = {
      {"nothing cut", "{\"a\":1}", 0, 7, "JSON \u00b7 7 B", std::nullopt},
      {"nothing cut, split character stays", "ab\xE2\x82", 0, 4, "binary \u00b7 4 B", std::nullopt},
      {"cut after a whole character", "ab\xE2\x82\xAC", 100, 5, "text \u00b7 105 B", "\u2026 100 B more not kept"},
      {"cut inside a three-byte character", "ab\xE2\x82", 20 * 1'048'576 - 65'536, 2, "text \u00b7 20905988 B",
       "\u2026 19.9 MB more not kept"},
      {"cut inside a two-byte character", "{\"t\":\"\xC3", 2048, 6, "JSON \u00b7 2055 B", "\u2026 2 KB more not kept"},
      {"cut after a four-byte character", "\xF0\x9F\x98\x80", 1, 4, "text \u00b7 5 B", "\u2026 1 B more not kept"},
      {"binary", "\x80\x80\x80\x80\x80", 3 * 1'048'576, 5, "binary \u00b7 3145733 B", "\u2026 3 MB more not kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const std::uint8_t> kept(reinterpret_cast<const std::uint8_t*>(c.kept.data()), c.kept.size());
    const auto whole = whole_characters(kept, c.cut);
    EXPECT_EQ(whole.size(), c.whole);
    // The bytes trimmed from the end are added to the cut, or the header would be short by up to
    // three bytes. The note below takes the cut alone.
    EXPECT_EQ(payload_header_text(plain, whole, c.cut + (kept.size() - whole.size())), c.header);
    EXPECT_EQ(payload_cut_note(c.cut), c.note);
  }
}

TEST(TopicMetricRows, AliasesResolveThroughTheBirth) {
  // Row times are written in local time, so the zone is pinned; tzset() makes the C library read
  // the variable again.
  mqtt_ui_test::EnvGuard tz("TZ", "UTC");
  ::tzset();
  mqtt::sparkplug::Payload p;
  mqtt::sparkplug::Metric by_alias;
  // The metric carries an alias and no name, as Sparkplug data may after a birth. Name and type
  // have to come from the birth's metric with the same alias.
  by_alias.alias = 1;
  by_alias.value = mqtt::sparkplug::MetricValue::of_float(22.25f);
  by_alias.timestamp = 1'700'000'000'000;
  p.metrics.push_back(by_alias);
  mqtt::engine::SparkplugEdgeNode node;
  mqtt::engine::SparkplugDevice pump;
  mqtt::engine::MetricState born;
  born.name = "temp_room";
  born.alias = 1;
  born.datatype = 9;
  pump.metrics.push_back(born);
  // The key must equal the device level of the topic passed to metric_rows, or the birth is not
  // found.
  node.devices["pump-1"] = pump;
  MqttTopicMap map;
  map.current.entries.push_back({"spBv1.0/G/DDATA/e/pump-1", "temp_room", std::nullopt, "t", "\u00b0C"});
  const auto rows = metric_rows(p, &node, {map}, "spBv1.0/G/DDATA/e/pump-1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "temp_room");
  EXPECT_EQ(rows[0].datatype, "Float");
  EXPECT_EQ(rows[0].value.text, "22.25");
  EXPECT_EQ(rows[0].unit, "\u00b0C");
  EXPECT_EQ(rows[0].timestamp, "22:13:20.000");
  // Without the node the alias cannot be resolved. The unit is lost too, although the map has one,
  // since it is looked up by the metric's name.
  const auto unknown = metric_rows(p, nullptr, {map}, "spBv1.0/G/DDATA/e/pump-1");
  EXPECT_TRUE(unknown[0].unknown);
  EXPECT_EQ(unknown[0].datatype, "?");
  EXPECT_EQ(unknown[0].unit, "");
}

TEST(TopicNotices, RetainedCommandAndDeadDevice) {
  mqtt_ui_test::EnvGuard tz("TZ", "UTC");
  ::tzset();
  mqtt::engine::MqttSessionRecord s;
  // A plain name shows that the notice follows the flag alone: the same topic has none before the
  // flag is set and one after.
  TopicEntry t = topic("a/cmd", "x");
  EXPECT_FALSE(retained_command_notice(t, sparkplug_identity(s, t.name)));
  t.retained_command = true;
  EXPECT_EQ(retained_command_notice(t, sparkplug_identity(s, t.name))->body,
            "The broker keeps this command and hands it to the edge node on every reconnect. Sparkplug commands must "
            "never be retained.");

  mqtt::engine::SparkplugEdgeNode node;
  node.group = "G";
  node.edge_node = "N1";
  mqtt::engine::SparkplugDevice d;
  d.device = "D1";
  // Offline is also how a device looks that has not been heard of yet, so it must not be enough
  // for the notice; a death time is.
  d.online = false;
  node.devices["D1"] = d;
  s.sparkplug.nodes[{"G", "N1"}] = node;
  // Makes sure that the device is found, so the missing notice below is not due to a failed
  // lookup.
  ASSERT_TRUE(sparkplug_identity(s, "spBv1.0/G/DDATA/N1/D1").device);
  EXPECT_FALSE(dead_device_notice(sparkplug_identity(s, "spBv1.0/G/DDATA/N1/D1"), 1'700'000'000'000))
      << "no birth and no death seen: unknown, not dead";
  s.sparkplug.nodes[{"G", "N1"}].devices["D1"].died_ms = 1'700'000'000'000;
  // The identity is taken again after the record changes, as in the other checks, so it reflects
  // the death just written.
  const auto id = sparkplug_identity(s, "spBv1.0/G/DDATA/N1/D1");
  ASSERT_TRUE(id.device);
  const auto dead = dead_device_notice(id, 1'700'000'000'000);
  ASSERT_TRUE(dead);
  EXPECT_EQ(dead->title, "D1 is dead.");
  EXPECT_EQ(dead->body, "DDEATH at 22:13:20 (0 s ago): the gateway lost the controller. The values below are the last ones published.");
  // The flag changes the message named from DDEATH to NDEATH and the reason with it. The clock is
  // 16,000 ms after the death, hence 16 s ago.
  s.sparkplug.nodes[{"G", "N1"}].devices["D1"].died_with_node = true;
  EXPECT_EQ(dead_device_notice(sparkplug_identity(s, "spBv1.0/G/DDATA/N1/D1"), 1'700'000'016'000)->body,
            "NDEATH at 22:13:20 (16 s ago): the edge node went down with it. The values below are the last ones published.");
  EXPECT_FALSE(dead_device_notice(sparkplug_identity(s, "spBv1.0/G/NDATA/N1"), now)) << "a node topic never has one";
}

TEST(TopicPublishBox, FormsLinesAndRequests) {
  // The form takes over the last payload, but a QoS of 2 is lowered to 1; 0 and 1 stay as they
  // are. Retain starts off even for a retained topic's form unless the user turns it on.
  EXPECT_EQ(initial_publish_form(topic("a", "{\"x\":1}", 2)), (PublishForm{"{\"x\":1}", 1, 0}));
  EXPECT_EQ(initial_publish_form(topic("a", "x", 0)), (PublishForm{"x", 0, 0}));
  // Bytes that are not UTF-8 cannot be edited as text, so the form starts empty and keeps only the
  // QoS.
  EXPECT_EQ(initial_publish_form(topic("a", "\xFF\xFE", 1)), (PublishForm{"", 1, 0}));
  TopicEntry cut = topic("a", "{\"x\":1", 1);
  cut.last->cut = 70'000;
  // Sending the kept start would publish a shortened payload under the topic's name, so a cut one
  // gives an empty text.
  EXPECT_EQ(initial_publish_form(cut), (PublishForm{"", 1, 0})) << "the kept start of a longer payload is not offered";
  struct Case {
    const char* payload;
    PayloadLine line;
  };
  // The flag marks a warning. It is raised for text that begins like JSON and does not parse,
  // while ordinary text passes without one. Sizes are in bytes, so the degree sign counts two and
  // the line break in the third case counts one.
  const Case cases[] = {
      {"[1, 2", {"Not valid JSON; it would go out as plain text", true}},
      {"{}", {"2 bytes \u00b7 JSON, Content Type application/json", false}},
      {"{}\n", {"3 bytes \u00b7 JSON, Content Type application/json", false}},
      {"{} x", {"Not valid JSON; it would go out as plain text", true}},
      {"\u00b0C", {"3 bytes \u00b7 UTF-8 text", false}},
      {"", {"0 bytes \u00b7 UTF-8 text", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_line(c.payload), c.line) << c.payload;

  struct FormCase {
    SafetyLevel safety;
    const char* topic;
    PublishSectionForm form;
  };
  // Read-only wins over whatever the topic is. A command needs a complete Sparkplug name: one
  // without an edge node, or with + as its group, gets the ordinary form. STATE has a form of its
  // own.
  const FormCase forms[] = {
      {SafetyLevel::read_only, "spBv1.0/G/DDATA/N1/D1", PublishSectionForm::read_only},
      {SafetyLevel::bench, "spBv1.0/G/DDATA/N1/D1", PublishSectionForm::command},
      {SafetyLevel::live, "spBv1.0/STATE/host", PublishSectionForm::state},
      {SafetyLevel::bench, "spBv1.0/G/DDATA", PublishSectionForm::publish},
      {SafetyLevel::bench, "spBv1.0/+/NDATA/N1", PublishSectionForm::publish},
      {SafetyLevel::live, "a/b", PublishSectionForm::publish},
  };
  for (const auto& f : forms) EXPECT_EQ(publish_section_form(f.safety, f.topic), f.form) << f.topic;

  const auto ddata = mqtt::sparkplug::parse_sparkplug_topic("spBv1.0/G1/DDATA/N1/D1");
  EXPECT_EQ(command_topic(*ddata), "spBv1.0/G1/DCMD/N1/D1");
  EXPECT_EQ(command_type(*ddata), "DCMD");
  const auto nbirth = mqtt::sparkplug::parse_sparkplug_topic("spBv1.0/G1/NBIRTH/N1");
  // Node messages map to NCMD and device messages to DCMD, whichever message type was selected; a
  // birth works as well as data.
  EXPECT_EQ(command_topic(*nbirth), "spBv1.0/G1/NCMD/N1");

  EXPECT_EQ(clear_retained_publish("c", "t"), (OpenPublish{"c", "t", std::nullopt, true, 1, true, true}));
  // A command leaves payload and QoS open, while clearing a retained message fixes QoS 1 and
  // retain.
  EXPECT_EQ(command_publish("c", "spBv1.0/G1/DCMD/N1/D1"),
            (OpenPublish{"c", "spBv1.0/G1/DCMD/N1/D1", std::nullopt, false, 0, false, false}));
  // The form's last number is the position of the retain switch, so 1 becomes true.
  EXPECT_EQ(publish_from_form("c", "t", PublishForm{"p", 2, 1}), (OpenPublish{"c", "t", "p", true, 2, true, false}));
}

struct TopicsExport : ::testing::Test {
  korv_test::TempDir dir{"mqtt-topics-export"};
};

TEST_F(TopicsExport, FieldsQuotingAndName) {
  TopicEntry quoted = topic("a\"b", "=1+2", 1);
  // Each column gets a value that shows its rule: a quote in the name, a count that could be
  // grouped, and a time with milliseconds that must not be rounded off.
  quoted.retained_present = true;
  quoted.last->time_ms = 1'700'000'000'417;
  quoted.messages = 12345;
  const TopicEntry never = topic("never");
  // The export gets pointers, so both entries have to live until the call returns.
  const auto notice = export_topics(dir.path(), "e2e", now, {&quoted, &never});
  EXPECT_EQ(notice.title, "2 topics exported");
  EXPECT_EQ(notice.glyph, MQ_GLYPH("download"));
  // The clock's 1,700,000,100,000 ms become 1700000100 s in the file name.
  const auto path = dir.path() / "e2e-topics-1700000100.csv";
  EXPECT_EQ(notice.body, path.string());
  // Name and payload are quoted even when empty, with inner quotes doubled; the other columns are
  // bare. A topic without a message leaves its time empty. An unreadable file compares as an empty
  // text and fails.
  EXPECT_EQ(korv::read_whole_file(path).value_or(""),
            "topic,qos,retained,messages,last_received,last_payload\n"
            "\"a\"\"b\",1,true,12345,2023-11-14T22:13:20.417Z,\"=1+2\"\n"
            "\"never\",0,false,0,,\"\"\n");
  // The clock is the same, and so is the file name, which is why the first export's content is
  // read before this one runs.
  EXPECT_EQ(export_topics(dir.path(), "e2e", now, {}).title, "0 topics exported");
  // Both dots and the slash become dashes, three in all, so the connection's id cannot point to
  // another folder.
  EXPECT_EQ(topics_export_name("../x", now), "---x-topics-1700000100.csv");
}

TEST_F(TopicsExport, AnUnwritableFolderFailsWithTheSystemsText) {
  const auto missing = export_topics(dir.path() / "missing", "e2e", now, {});
  EXPECT_EQ(missing.title, "Export failed");
  // The expected text is asked of the system at run time, since its wording differs between
  // platforms.
  EXPECT_EQ(missing.body, std::make_error_code(std::errc::no_such_file_or_directory).message())
      << "the detail is the system's own text";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing")) << "no folder is made for it";
}

}  // namespace
}  // namespace mqtt::ui
