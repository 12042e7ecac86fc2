// The rows a recording writes: date-times, JSON leaves, payload values, Sparkplug metrics
// named through births, packet events and the CSV lines with their quoting and numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "mqtt/encode.hpp"
#include "mqtt/engine/recording/direction.hpp"
#include "mqtt/engine/recording/rows.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "recording/json_rows.hpp"

using namespace mqtt;
using namespace mqtt::engine;

namespace {

// The view points into the caller's characters and owns nothing, so the string behind it must stay
// alive while the view is read. The callers here pass literals or strings that last through the
// call.
ByteView bytes_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A fresh view per call means no birth is known, so nothing carries over from one payload to the
// next. The fixed time 1000 shows up in CSV output as 1970-01-01T00:00:01.000Z.
std::vector<ValueRow> rows_of(std::string_view topic, std::string_view payload) {
  SparkplugHostView view;
  return message_value_rows(view, topic, bytes_of(payload), 1000, "in", true);
}

}  // namespace

// What the capture and the value rows store for a direction, and what the reader makes of it:
// the broker's interface is the received side, any other interface the sent one.
TEST(MqttRecordingDirection, CaptureInterfaceAndValueRowField) {
  struct Case {
    korv::PacketDirection direction;
    std::uint32_t interface_id;
    std::string_view field;
  };
  for (const Case c : {Case{korv::PacketDirection::sent, 0, "out"}, Case{korv::PacketDirection::received, 1, "in"}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(capture_interface(c.direction), c.interface_id);
    EXPECT_EQ(direction_of_interface(c.interface_id), c.direction);
    EXPECT_EQ(value_row_direction(c.direction), c.field);
  }
  // The mapping only round-trips for 0 and 1: these ids read back as sent, yet sent is written as
  // 0.
  for (std::uint32_t other : {2u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(direction_of_interface(other), korv::PacketDirection::sent) << other;
}

TEST(MqttRecordingRows, TimestampsReadAsTheDateTimeForm) {
  const std::optional<std::int64_t> noon = 1714564800000;
  // An offset is subtracted to reach UTC: 12:00:00.5+02:00 is 10:00:00.5Z, which is noon less
  // 7200000 plus 500, or 1714557600500. A missing zone counts as UTC, and surrounding space,
  // including the no-break and ideographic kinds, is ignored. A day past the end of its month
  // rolls over, so February 30 of 2024 equals March 1. Seconds are required, and slashes or a zone
  // name give no result.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"2024-05-01T12:00:00Z", noon},
      {"2024-05-01 12:00:00", noon},
      {"  2024-05-01t12:00:00z  ", noon},
      {"\u00a02024-05-01T12:00:00Z\u3000", noon},
      {"2024-05-01T12:00:00.5+02:00", 1714557600500},
      {"2024-05-01T12:00:00.123456Z", 1714564800123},
      {"2024-05-01T12:00:00.Z", noon},
      {"2024-05-01T12:00:00-05:30", 1714584600000},
      {"2024-05-01T12:00:00+0530", 1714545000000},
      {"1969-12-31T23:59:59Z", -1000},
      {"2024-02-30T00:00:00Z", 1709251200000},
      {"2024-03-01T00:00:00Z", 1709251200000},
      {"2024-05-01T12.00.00Z", noon},
      {"2024-05-01T12:00", std::nullopt},
      {"2024/05/01T12:00:00Z", std::nullopt},
      {"2024-05-01T12:00:00 UTC", std::nullopt},
      {"2024-05-01T12:00:0\u00e9Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_timestamp_ms(text), want) << text;
}

TEST(MqttRecordingRows, JsonLeavesInKeyOrderUpToDepthAndCount) {
  std::vector<JsonValueRow> rows;
  // Keys come out sorted because nlohmann::json keeps objects in an ordered map, hence a before b
  // although b is written first. A boolean counts as a number, true being 1, while null has none.
  json_value_rows(nlohmann::json::parse(R"({"b":1,"a":[true,null]})"), "$", 0, rows);
  EXPECT_EQ(rows, (std::vector<JsonValueRow>{{"$.a[0]", "true", "1"}, {"$.a[1]", "null", std::nullopt}, {"$.b", "1", "1"}}));
  rows.clear();
  // Depth is bounded: the array under d sits four steps below the root and is written whole as
  // JSON text in a single row, not split into elements.
  json_value_rows(nlohmann::json::parse(R"({"a":{"b":{"c":{"d":[1,2]}}}})"), "$", 0, rows);
  EXPECT_EQ(rows, (std::vector<JsonValueRow>{{"$.a.b.c.d", "[1,2]", std::nullopt}}));
  rows.clear();
  nlohmann::json forty = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) forty.push_back(i);
  // Rows stop at 32, so of the elements 0 to 39 the last one kept is index 31.
  json_value_rows(forty, "$", 0, rows);
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows.back().path, "$[31]");
  rows.clear();
  // A scalar at the root takes the starting path itself, and a string is stored without its JSON
  // quotes.
  json_value_rows(nlohmann::json("hello"), "$", 0, rows);
  EXPECT_EQ(rows, (std::vector<JsonValueRow>{{"$", "hello", std::nullopt}}));
}

TEST(MqttRecordingRows, PlainPayloadRows) {
  // The top-level ts gives its time to all rows of the message and still gets a row of its own,
  // last here because of key order.
  auto json = rows_of("a/b", R"({"ts":"2024-05-01T12:00:00Z","a":1,"b":{"c":true}})");
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0].metric, "$.a");
  EXPECT_EQ(json[0].number, "1");
  EXPECT_EQ(json[1].metric, "$.b.c");
  EXPECT_EQ(json[2].metric, "$.ts");
  EXPECT_EQ(json[2].value, "2024-05-01T12:00:00Z");
  EXPECT_EQ(json[2].number, std::nullopt);
  for (const auto& r : json) {
    EXPECT_EQ(r.type, "json");
    EXPECT_EQ(r.source_time, 1714564800000);
    EXPECT_EQ(r.dir, "in");
    EXPECT_EQ(r.topic, "a/b");
  }
  struct Case {
    std::string payload;
    std::string type;
    std::string value;
    std::optional<std::string> number;
  };
  // An object without leaves or with broken JSON falls back to one text row, and so does a bare
  // number. The value keeps its exact text while the number is parsed from the trimmed form: "
  // 21.5 " gives 21.5. Overflow such as 1e999 leaves no number, but underflow such as 1e-999 gives
  // 0. The last payload is not valid UTF-8 and is stored as hex; its explicit length 2 keeps the
  // zero byte in the string.
  const std::vector<Case> cases = {
      {"{}", "text", "{}", std::nullopt},
      {" 21.5 ", "text", " 21.5 ", "21.5"},
      {"on", "text", "on", std::nullopt},
      {"+3e2", "text", "+3e2", "300"},
      {"inf", "text", "inf", std::nullopt},
      {"1e999", "text", "1e999", std::nullopt},
      {"1e-999", "text", "1e-999", "0"},
      {"", "text", "", std::nullopt},
      {"{\"a\":", "text", "{\"a\":", std::nullopt},
      {std::string("\xFF\x00", 2), "bytes", "0xFF00", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rows = rows_of("t", c.payload);
    ASSERT_EQ(rows.size(), 1u) << c.payload;
    EXPECT_EQ(rows[0].type, c.type) << c.payload;
    EXPECT_EQ(rows[0].value, c.value) << c.payload;
    EXPECT_EQ(rows[0].number, c.number) << c.payload;
    EXPECT_EQ(rows[0].metric, "");
  }
  // The limit is 1024 characters with the ellipsis counted: 3000 becomes 1023 plus the mark. A
  // text of exactly 1024 is left whole, and 1025 is the first length to be cut.
  const auto long_text = rows_of("t", std::string(3000, 'x'));
  EXPECT_EQ(long_text[0].value, std::string(1023, 'x') + "\u2026");
  EXPECT_EQ(cut_value_text(std::string(1024, 'x')), std::string(1024, 'x'));
  EXPECT_EQ(cut_value_text(std::string(1025, 'x')), std::string(1023, 'x') + "\u2026");
}

TEST(MqttRecordingRows, PayloadHexKeepsTheFirst512Bytes) {
  const std::uint8_t two[] = {0x01, 0xAB};
  EXPECT_EQ(payload_hex_text(two), "0x01AB");
  // 512 of the 600 bytes are kept at two digits each, plus the 0x prefix, giving 1026 characters.
  Bytes big(600, 0x5A);
  EXPECT_EQ(payload_hex_text(big).size(), 2u + 1024u);
}

TEST(MqttRecordingRows, SparkplugMetricsNamedThroughTheBirth) {
  using namespace mqtt::sparkplug;
  // This view is shared by most steps below and changes as messages pass through it, so their
  // order matters: the birth must come first, since it ties alias 7 to the name Temp and the type
  // Float.
  SparkplugHostView view;
  Payload birth;
  birth.timestamp = 1000;
  birth.seq = 0;
  Metric bdseq;
  bdseq.name = "bdSeq";
  bdseq.datatype = 8;
  bdseq.value = MetricValue::of_long(0);
  Metric temp;
  temp.name = "Temp";
  temp.alias = 7;
  temp.datatype = 9;
  temp.value = MetricValue::of_float(20.5f);
  birth.metrics = {bdseq, temp};
  const std::string nbirth = "spBv1.0/G/NBIRTH/E";
  const Bytes birth_bytes = encode_sparkplug_payload(birth);
  auto birth_rows = message_value_rows(view, nbirth, birth_bytes, 1000, "in", true);
  ASSERT_EQ(birth_rows.size(), 2u);
  EXPECT_EQ(birth_rows[1].metric, "Temp");
  EXPECT_EQ(birth_rows[1].type, "Float");
  EXPECT_EQ(birth_rows[1].number, "20.5");

  Payload data;
  data.timestamp = 2000;
  data.seq = 1;
  // Neither name nor datatype is set, so both columns of its row can only come from the birth.
  Metric by_alias;
  by_alias.alias = 7;
  by_alias.value = MetricValue::of_float(21.0f);
  // No birth declares alias 9, so the row is named "alias 9" and its type stays empty.
  Metric unnamed;
  unnamed.alias = 9;
  unnamed.value = MetricValue::of_int(3);
  // The null flag wins over the value set beside it: the row reads "null" and has no number.
  Metric null_one;
  null_one.name = "Temp";
  null_one.is_null = true;
  null_one.value = MetricValue::of_float(1.0f);
  data.metrics = {by_alias, unnamed, null_one};
  const Bytes data_bytes = encode_sparkplug_payload(data);
  auto rows = message_value_rows(view, "spBv1.0/G/NDATA/E", data_bytes, 2000, "in", true);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].metric, "Temp");
  EXPECT_EQ(rows[0].type, "Float");
  EXPECT_EQ(rows[0].value, "21");
  EXPECT_EQ(rows[0].source_time, 2000);
  EXPECT_EQ(rows[1].metric, "alias 9");
  EXPECT_EQ(rows[1].type, "");
  EXPECT_EQ(rows[2].value, "null");
  EXPECT_EQ(rows[2].number, std::nullopt);

  // The same bytes against a view without a birth: alias 7 can't be resolved, and the row falls
  // back to the alias and an empty type.
  SparkplugHostView empty;
  auto unborn = message_value_rows(empty, "spBv1.0/G/NDATA/E", data_bytes, 2000, "in", false);
  EXPECT_EQ(unborn[0].metric, "alias 7");
  EXPECT_EQ(unborn[0].type, "");

  // A metric timestamp past 2^63 - 1 gives no source time; the payload's is not taken instead.
  Payload late;
  late.timestamp = 2500;
  late.seq = 2;
  Metric stamped;
  stamped.name = "Temp";
  stamped.timestamp = std::uint64_t{1} << 63;
  stamped.value = MetricValue::of_float(22.0f);
  late.metrics = {stamped};
  auto late_rows = message_value_rows(view, "spBv1.0/G/NDATA/E", encode_sparkplug_payload(late), 2500, "in", true);
  ASSERT_EQ(late_rows.size(), 1u);
  EXPECT_EQ(late_rows[0].source_time, std::nullopt);
  EXPECT_EQ(late_rows[0].type, "Float");  // from the birth, by name

  // Deaths and STATE messages give no value rows, even when the payload holds metrics, as
  // data_bytes does here. An empty data payload gives none either, unlike an empty payload on a
  // plain topic, which gives one text row.
  EXPECT_TRUE(message_value_rows(view, "spBv1.0/G/DDEATH/E/d1", data_bytes, 3000, "in", true).empty());
  EXPECT_TRUE(message_value_rows(view, "spBv1.0/G/NDEATH/E", data_bytes, 3000, "in", true).empty());
  EXPECT_TRUE(message_value_rows(view, "spBv1.0/STATE/host", bytes_of(R"({"online":true,"timestamp":1})"), 3000, "in", true).empty());
  EXPECT_TRUE(message_value_rows(view, "spBv1.0/G/NDATA/E", {}, 3000, "in", true).empty());
  const std::uint8_t junk[] = {0xFF, 0xFF, 0xFF};
  // A payload that can't be decoded as Sparkplug is kept as a single bytes row instead of being
  // dropped.
  auto bad = message_value_rows(view, "spBv1.0/G/NDATA/E", junk, 3000, "in", false);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].type, "bytes");

  // The start rows of the view: the node's metrics on its data topic.
  const SparkplugEdgeNode& node = view.nodes.begin()->second;
  // Index 1 relies on the view keeping the birth's metric order, bdSeq and then Temp. The row's
  // topic is the NDATA one although the metric was learned from an NBIRTH.
  ValueRow initial = metric_state_row(node, std::nullopt, node.metrics[1]);
  EXPECT_EQ(initial.topic, "spBv1.0/G/NDATA/E");
  EXPECT_EQ(initial.dir, "initial");
  EXPECT_EQ(initial.metric, "Temp");
}

TEST(MqttRecordingRows, PacketEvents) {
  SparkplugHostView view;
  RecordedPacket connack;
  connack.packet_type = 2;
  connack.number = 4;
  connack.time_ms = 5;
  connack.summary = "CONNACK";
  // Any non-zero code means refused, in the version 5 range from 0x80 up as well as in the small
  // 3.1.1 range. Zero or no code at all means connected.
  connack.code = 0x87;
  EXPECT_EQ(packet_rows(view, connack, MqttVersion::V5).events.at(0).event, "refused");
  connack.code = 0;
  EXPECT_EQ(packet_rows(view, connack, MqttVersion::V311).events.at(0).event, "connected");
  connack.code = 5;
  EXPECT_EQ(packet_rows(view, connack, MqttVersion::V311).events.at(0).event, "refused");
  connack.code.reset();
  EXPECT_EQ(packet_rows(view, connack, MqttVersion::V5).events.at(0), (EventRow{4, "connected", "", "CONNACK", 5}));

  RecordedPacket disconnect;
  disconnect.packet_type = 14;
  disconnect.direction = korv::PacketDirection::sent;
  disconnect.summary = "normal";
  EXPECT_EQ(packet_rows(view, disconnect, MqttVersion::V5).events.at(0).detail, "sent by the client \u00b7 normal");

  Publish p;
  p.topic = "x";
  p.payload = {'1'};
  RecordedPacket pub;
  pub.packet_type = 3;
  // The packet is encoded with topic "x", but the rows carry the topic of the record, as the
  // checks for "spBv1.0/STATE/h" and "plain" show.
  pub.bytes = encode_packet_bytes(MqttPacket{p}, MqttVersion::V5).value();
  pub.topic = "spBv1.0/STATE/h";
  pub.topic_empty = true;
  pub.sparkplug_type = sparkplug::SparkplugMessageType::NBIRTH;
  pub.summary = "birth";
  // Expecting 3 and getting 5 means 3 and 4 are missing, so 2 are lost. One packet can raise
  // several events, and they come in a fixed order: birth, state, gap.
  pub.seq_gap = SeqGap{"NBIRTH E", 0, 3, 5, 2};
  auto rows = packet_rows(view, pub, MqttVersion::V5);
  ASSERT_EQ(rows.events.size(), 3u);
  EXPECT_EQ(rows.events[0].event, "NBIRTH");
  EXPECT_EQ(rows.events[1].event, "STATE");
  EXPECT_EQ(rows.events[2].detail, "expected 3, got 5, lost 2");
  EXPECT_EQ(rows.events[2].topic, "spBv1.0/STATE/h");

  pub.topic = "plain";
  pub.sparkplug_type.reset();
  pub.seq_gap.reset();
  // A repeated delivery writes no value rows, so the same reading isn't recorded twice. Only this
  // flag decides it.
  pub.delivered_again = true;
  EXPECT_TRUE(packet_rows(view, pub, MqttVersion::V5).values.empty());
  pub.delivered_again = false;
  pub.summary = "duplicate of an order";  // a payload's preview, whatever it reads
  rows = packet_rows(view, pub, MqttVersion::V5);
  ASSERT_EQ(rows.values.size(), 1u);
  EXPECT_EQ(rows.values[0].topic, "plain");
  EXPECT_EQ(rows.values[0].number, "1");

  RecordedPacket puback;
  puback.packet_type = 4;
  EXPECT_TRUE(packet_rows(view, puback, MqttVersion::V5).events.empty());
}

TEST(MqttRecordingRows, CsvLinesQuoteAndWriteNumbersInFull) {
  // Numbers are written without an exponent and with enough digits to read back as the same
  // double, hence the long form of 0.1 + 0.2. Negative zero keeps its sign.
  const std::vector<std::pair<double, std::string>> numbers = {
      {3, "3"}, {21.5, "21.5"}, {1e-7, "0.0000001"}, {-0.0, "-0"}, {1e21, "1000000000000000000000"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(finite_number_text(v), text);
  for (double v : {NAN, INFINITY, -INFINITY}) EXPECT_EQ(finite_number_text(v), std::nullopt);
  // Each text field tries one quoting case: a comma or a line break puts the field in quotes, an
  // inner quote is also doubled, and an empty field stays bare.
  ValueRow row;
  row.time = 1714564800000;
  row.dir = "in";
  row.topic = "a,b";
  row.metric = "";
  row.value = "1\"2";
  row.number = "3";
  row.type = "line\nbreak";
  row.source_time = 1714564800000;
  std::string out;
  write_value_row(row, out);
  EXPECT_EQ(out, "2024-05-01T12:00:00.000Z,in,\"a,b\",,\"1\"\"2\",3,\"line\nbreak\",2024-05-01T12:00:00.000Z\n");
  out.clear();
  // The packet number 9 comes first in the struct but last on the line, after time, event, topic
  // and detail.
  write_event_row(EventRow{9, "seq gap", "t", "x", 0}, out);
  EXPECT_EQ(out, "1970-01-01T00:00:00.000Z,seq gap,t,x,9\n");
}

TEST(MqttRecordingRows, SourceTimesBefore1970AreWrittenAsDateTimes) {
  // Times before 1970 must round down to the earlier second: -1 is 23:59:59 plus 999 ms of the
  // previous day. Rounding toward zero would give the wrong second and a negative fraction.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ts":-1,"a":1})", "1969-12-31T23:59:59.999Z"},
      {R"({"ts":-86400000,"a":1})", "1969-12-31T00:00:00.000Z"},
      {R"({"ts":"1969-07-20T20:17:40Z","a":1})", "1969-07-20T20:17:40.000Z"},
  };
  for (const auto& [payload, when] : cases) {
    const auto rows = rows_of("t", payload);
    ASSERT_FALSE(rows.empty()) << payload;
    std::string out;
    // The first row is $.a, since a sorts before ts, so the line shows the source time taken from
    // its sibling.
    write_value_row(rows[0], out);
    EXPECT_EQ(out, "1970-01-01T00:00:01.000Z,in,t,$.a,1,1,json," + when + "\n") << payload;
  }
}
