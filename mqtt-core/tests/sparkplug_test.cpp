/*
 * Tests the Sparkplug B reader, the typed view of metric values, their texts and the encoder on
 * small hand-made payloads. The helpers build protobuf bytes from the inside out, because a length
 * stands in front of its content. The reader hands back a result and a list of rows with byte
 * ranges, and the tests look at both. A fault in the structure of the payload or a metric fails
 * the result, whereas one inside a DataSet or Template leaves that value as bytes and adds an
 * error row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hex.hpp"
#include "mqtt/sparkplug/dataset.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"

using namespace mqtt;
using namespace mqtt::sparkplug;

namespace {

// Flattens a result into one string, the message followed by the offset of the fault, so that a
// table can hold the outcome. Offsets count from the start of the payload, also inside a metric.
std::string err(std::string_view h) {
  auto d = decode_sparkplug_payload(hex(h));
  return d.result ? "ok" : d.result.error().message + " @" + std::to_string(d.result.error().at);
}

// Returns the first row with this name, at whatever depth, as a pointer into f, so f must outlive
// it.
const MqttPacketField* row(const Fields& f, std::string_view name) {
  for (const auto& x : f)
    if (x.name == name) return &x;
  return nullptr;
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 gives AC 02,
// and 0 still gives one byte.
Bytes varint(std::uint64_t v) {
  Bytes o;
  while (v >= 0x80) {
    o.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  o.push_back(static_cast<std::uint8_t>(v));
  return o;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes o;
  for (const auto& p : parts) o.insert(o.end(), p.begin(), p.end());
  return o;
}
// Wire type 2 is a tag, a length and the content. Field 17 gives 17 << 3 | 2 = 138, which takes
// two bytes as a varint, 8A 01.
Bytes ld(std::uint32_t f, const Bytes& b) { return cat({varint(f << 3 | 2), varint(b.size()), b}); }
Bytes vi(std::uint32_t f, std::uint64_t v) { return cat({varint(f << 3), varint(v)}); }

}  // namespace

TEST(SparkplugRead, Errors) {
  struct Case {
    const char* bytes;
    const char* result;
  };
  // The second case has a length of 2^64 - 11 at byte 11: adding the two would wrap to 0, so the
  // length has to be compared with the bytes left. An unknown field such as 30 07 is skipped, but
  // a known one with the wrong wire type fails.
  const Case cases[] = {
      {"", "empty payload @0"},
      {"32 F5 FF FF FF FF FF FF FF FF 01", "18446744073709551605 bytes announced at byte 11, only 0 left @11"},
      {"08", "varint runs past the end at byte 1 @1"},
      {"08 FF FF FF FF FF FF FF FF FF FF", "varint longer than 10 bytes @11"},
      {"00", "field number 0 at byte 0 is not valid protobuf @0"},
      {"10 01", "field 2 with wire type 0 is not what the Sparkplug B Payload says @0"},
      {"12 01 0B", "wire type 3 (groups are not used by Sparkplug) @3"},
      {"12 01 0E", "wire type 6 does not exist @3"},
      {"12 02 08 01", "Metric field 1 with wire type 0 (varint) is not what the schema says @2"},
      {"12 03 0A 05 41", "5 bytes announced at byte 4, only 1 left @4"},
      {"12 05 0A 01 41", "5 bytes announced at byte 2, only 3 left @2"},
      {"12 02 65 00", "4 bytes announced at byte 3, only 1 left @3"},
      {"08 FF FF FF FF FF FF FF FF 7F", "ok"},
      {"12 00", "ok"},
      {"30 07", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(c.bytes), c.result) << c.bytes;
}

TEST(SparkplugRead, RowsAndValues) {
  auto t = decode_sparkplug_payload(hex("08 01"));
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].value, "1 · 1970-01-01T00:00:00.001Z");
  EXPECT_EQ(t.rows[0].data_type, "1 · varint");
  EXPECT_EQ(t.rows[0].end, 2u);
  auto s = decode_sparkplug_payload(hex("18 AC 02"));
  // A seq over 255 is remarked on in the row, not refused.
  EXPECT_EQ(s.rows[0].value, "300 (Sparkplug seq is 0\u2013255)");
  EXPECT_EQ(s.rows[0].role, FieldRole::PacketId);
  auto m = decode_sparkplug_payload(hex("12 03 0A 01 41"));
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[0].value, "A · no datatype");
  // Row 0 spans the whole metric, 5 bytes; row 1 covers just its tag and length, 2 bytes.
  EXPECT_EQ(m.rows[0].end, 5u);
  EXPECT_EQ(m.rows[1].value, "Metric · 3 bytes");
  EXPECT_EQ(m.rows[1].end, 2u);
  EXPECT_EQ(m.rows[2].value, "\"A\"");
  // The value comes before its datatype in the bytes, so its row can be worded only once the
  // datatype has been read too.
  auto neg = decode_sparkplug_payload(cat({ld(2, cat({vi(10, 4294967295u), vi(4, 3)}))}));
  EXPECT_EQ(row(neg.rows, "int_value")->value, "4294967295 = -1 (Int32)");
  auto u32 = decode_sparkplug_payload(cat({ld(2, cat({vi(10, 4294967295u), vi(4, 7)}))}));
  EXPECT_EQ(row(u32.rows, "int_value")->value, "4294967295");
  // 300 is 0x12C; Int8 keeps the low byte 0x2C, which is 44.
  auto i8 = decode_sparkplug_payload(cat({ld(2, cat({vi(4, 1), vi(10, 300)}))}));
  EXPECT_EQ(row(i8.rows, "int_value")->value, "300 = 44 (Int8)");
  auto skipped = decode_sparkplug_payload(cat({ld(2, hex("C8 01 07"))}));
  ASSERT_TRUE(skipped.result);
  EXPECT_EQ(row(skipped.rows, "field 25")->value, "7 (not in the Sparkplug B Metric, skipped)");
  EXPECT_EQ(row(skipped.rows, "field 25")->data_type, "25 · varint");
  // An invalid byte in a name becomes U+FFFD and the payload still reads.
  auto bad_utf8 = read_sparkplug_payload(cat({ld(2, ld(1, {0x41, 0xFF}))}));
  ASSERT_TRUE(bad_utf8);
  EXPECT_EQ(bad_utf8->metrics[0].name, "A\uFFFD");
}

TEST(SparkplugRead, DataSetsAndTemplates) {
  // packed types after the row; a row of three elements, third cell unnamed; an element without value
  const Bytes row1 = cat({ld(1, vi(1, 255)), ld(1, ld(6, {'x'})), ld(1, {})});
  // The rows stand before the types here, so 255 can become -1 only if cells are typed after the
  // types have been read.
  const Bytes ds = cat({ld(4, row1), ld(4, {}), vi(1, 2), ld(2, {'a'}), ld(2, {'b'}), ld(3, {1, 12})});
  auto d = decode_sparkplug_payload(cat({ld(2, cat({ld(1, {'D'}), vi(4, 16), ld(17, ds)}))}));
  ASSERT_TRUE(d.result);
  EXPECT_EQ(row(d.rows, "types")->value, "Int8, String");
  EXPECT_EQ(row(d.rows, "a")->value, "-1");
  EXPECT_EQ(row(d.rows, "b")->value, "\"x\"");
  EXPECT_EQ(row(d.rows, "column 2")->value, "no value");
  EXPECT_EQ(row(d.rows, "rows[0]")->value, "3 cells");
  EXPECT_EQ(row(d.rows, "rows[1]")->value, "0 cells");
  EXPECT_EQ(row(d.rows, "dataset_value")->value, "DataSet 2 columns \u00D7 2 rows · " + std::to_string(ds.size()) + " bytes");
  EXPECT_EQ(row(d.rows, "a")->depth, 3);  // a cell is depth 1 in its DataSet, 2 more inside the metric
  auto typed = interpret_metric_value(d.result->metrics[0].value.value(), 16);
  ASSERT_EQ(typed.kind(), SparkplugValue::DataSet);
  EXPECT_EQ(std::get<DataSet>(typed.v).rows[0].cells[0], (SparkplugValue{std::int64_t{-1}}));

  // Field 1 of a Row has to be a length-delimited element; a varint there spoils the DataSet, not
  // the payload.
  auto bad_row = decode_sparkplug_payload(cat({ld(2, ld(17, ld(4, vi(1, 5))))}));
  ASSERT_TRUE(bad_row.result);
  EXPECT_EQ(row(bad_row.rows, "error")->value, "a Row element that is not a DataSetValue (the value stays bytes)");
  EXPECT_EQ(interpret_metric_value(bad_row.result->metrics[0].value.value(), 16).kind(), SparkplugValue::Bytes);

  const Bytes param = cat({ld(1, {'m', 'a', 'x'}), vi(2, 3), vi(3, 4294967295u)});
  const Bytes tmpl = cat({vi(5, 1), ld(3, param), ld(2, cat({ld(1, {'m'}), vi(4, 3), vi(10, 5)}))});
  auto t = decode_sparkplug_payload(cat({ld(2, cat({vi(4, 19), ld(18, tmpl)}))}));
  ASSERT_TRUE(t.result);
  EXPECT_EQ(row(t.rows, "is_definition")->value, "true");
  EXPECT_EQ(row(t.rows, "parameters[0]")->value, "max · Int32 · -1");
  EXPECT_EQ(row(t.rows, "template_value")->value, "Template definition · 1 metric · " + std::to_string(tmpl.size()) + " bytes");
  // The parameter's type is length-delimited here, not a varint as in param above. It is passed
  // over without an error, so the value 7 stays unsigned for lack of a type.
  auto lp = decode_template(ld(3, cat({ld(2, {1}), vi(3, 7)})), 0, nullptr);
  ASSERT_TRUE(lp);
  EXPECT_FALSE(lp->parameters[0].type);
  EXPECT_EQ(lp->parameters[0].value, (SparkplugValue{std::uint64_t{7}}));

  // Templates nested 40 deep: level 33 fails, the value stays bytes, the payload reads
  Bytes nested = ld(1, {'v'});
  // Each pass puts the last template into a metric of type 19 inside a new template. The limit
  // bounds the nesting whatever the size of the input.
  for (int i = 0; i < 40; ++i) nested = ld(2, cat({vi(4, 19), ld(18, nested)}));
  auto deep = decode_sparkplug_payload(cat({ld(2, cat({vi(4, 19), ld(18, nested)}))}));
  ASSERT_TRUE(deep.result);
  EXPECT_EQ(row(deep.rows, "error")->value, "Templates nested deeper than 32 levels (the value stays bytes)");
}

TEST(SparkplugValue, InterpretAndConvert) {
  auto i = [](std::uint32_t v) { return MetricValue::of_int(v); };
  // The same 255 is -1 as Int8 (type 1) but stays 255 as UInt8 (5) and as Int16 (2), where it
  // fits.
  EXPECT_EQ(interpret_metric_value(i(255), 1), (SparkplugValue{std::int64_t{-1}}));
  EXPECT_EQ(interpret_metric_value(i(255), 5), (SparkplugValue{std::uint64_t{255}}));
  EXPECT_EQ(interpret_metric_value(i(255), 2), (SparkplugValue{std::int64_t{255}}));
  EXPECT_EQ(interpret_metric_value(MetricValue::of_long(~0ull), 4), (SparkplugValue{std::int64_t{-1}}));
  EXPECT_EQ(interpret_metric_value(MetricValue::of_long(~0ull), 7), (SparkplugValue{~0ull}));
  EXPECT_EQ(dataset_value_text(interpret_metric_value(i(1), 11)), "1");
  EXPECT_EQ(dataset_value_text(interpret_metric_value(MetricValue::of_bytes(MetricValue::Kind::DataSet, {0x0B}), 16)), "1 bytes");
  Metric null_metric;
  null_metric.is_null = true;
  null_metric.value = i(1);
  EXPECT_FALSE(metric_typed_value(null_metric, 3));
  EXPECT_EQ(metric_value_for_type(SparkplugValue{std::int64_t{-1}}, 3), i(4294967295u));
  EXPECT_FALSE(metric_value_for_type(SparkplugValue{std::int64_t{-1}}, 7));
  // Fractions are cut towards zero, 3.9 to 3. A negative number for an unsigned type is refused,
  // and so is a string for a number, even "7".
  EXPECT_EQ(metric_value_for_type(SparkplugValue{3.9}, 2), i(3));
  EXPECT_FALSE(metric_value_for_type(SparkplugValue{std::string("7")}, 3));
  EXPECT_EQ(metric_value_for_type(SparkplugValue{0.5}, 11), MetricValue::of_bool(false));
  EXPECT_FALSE(metric_value_for_type(SparkplugValue{-1.5}, 7));
  Metric bd1, bd2;
  bd1.name = "bdSeq";
  bd1.is_null = true;
  bd2.name = "bdSeq";
  bd2.value = MetricValue::of_long(4);
  // The first bdSeq decides: a null one gives no number even though a later one holds 4.
  EXPECT_FALSE(find_bdseq({bd1, bd2}));
  EXPECT_EQ(find_bdseq({bd2}), 4u);
  bd2.name = "bdseq";
  EXPECT_FALSE(find_bdseq({bd2}));
}

TEST(SparkplugValue, Texts) {
  EXPECT_EQ(datatype_name(35), "unknown datatype 35");
  EXPECT_EQ(datatype_name(3), "Int32");
  EXPECT_EQ(dataset_value_text(SparkplugValue{std::string("a\"b")}), "\"a\"b\"");
  Template t;
  t.is_definition = true;
  t.version = "vv2";
  t.metrics.resize(1);
  EXPECT_EQ(template_summary(t), "Template definition v2 · 1 metric");
  t.is_definition = false;
  t.template_ref = "Motor";
  t.version.reset();
  EXPECT_EQ(template_summary(t), "Template Motor · 1 metric");
  EXPECT_EQ(rfc3339_ms(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(rfc3339_ms(1700000000123ull), "2023-11-14T22:13:20.123Z");
  // The 64 bits are read as signed, so all ones is -1 ms, just before the epoch.
  EXPECT_EQ(rfc3339_ms(static_cast<std::uint64_t>(-1)), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(hex_spaced(Bytes{0x0A, 0xFF, 0x10}), "0A FF 10");
  EXPECT_EQ(hex_spaced(Bytes{}), "");
  struct F {
    double v;
    const char* text;
  };
  const F doubles[] = {{1.0, "1"}, {0.1, "0.1"}, {1e20, "100000000000000000000"}, {1e-7, "0.0000001"},
                       {std::nan(""), "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}, {-0.0, "-0"}, {-2.5, "-2.5"}};
  for (const F& f : doubles) EXPECT_EQ(float_text(f.v), f.text);
  // A float needs its own shortest form: widened to double, 0.1f would print as
  // 0.10000000149011612.
  EXPECT_EQ(float_text(0.1f), "0.1");
  EXPECT_EQ(float_text(3.14f), "3.14");
}

TEST(SparkplugEncode, ByteExamplesAndRoundTrip) {
  EXPECT_TRUE(encode_sparkplug_payload({}).empty());
  Payload p;
  p.timestamp = 1;
  Metric a;
  a.name = "A";
  a.value = MetricValue::of_bool(true);
  p.metrics.push_back(a);
  p.seq = 0;
  // The order is timestamp, metric, seq. A seq of 0 is written because it is set, whatever its
  // value.
  EXPECT_EQ(to_hex(encode_sparkplug_payload(p)), "080112050a014170011800");
  auto metric_hex = [](const Metric& m) {
    Payload q;
    q.metrics.push_back(m);
    return to_hex(encode_sparkplug_payload(q));
  };
  Metric n;
  n.is_null = true;
  EXPECT_EQ(metric_hex(n), "12023801");
  Metric d;
  d.value = MetricValue::of_double(1.0);
  EXPECT_EQ(metric_hex(d), "1209" "69000000000000f03f");
  Metric i;
  i.value = MetricValue::of_int(4294967295u);
  // The int is written as unsigned 32 bits, five varint bytes, with no sign extension to ten.
  EXPECT_EQ(metric_hex(i), "1206" "50ffffffff0f");
  Metric b;
  b.value = MetricValue::of_bytes(MetricValue::Kind::Bytes, {1, 2, 3});
  EXPECT_EQ(metric_hex(b), "1206" "820103010203");
  EXPECT_EQ(metric_hex(Metric{}), "1200");

  Payload full;
  full.timestamp = 1700000000000;
  full.seq = 255;
  full.uuid = "u";
  full.body = Bytes{9};
  Metric f;
  f.name = "f";
  f.alias = 3;
  f.datatype = 9;
  f.is_historical = true;
  f.metadata = Bytes{1};
  f.properties = Bytes{2};
  // A NaN is unequal to itself as a float, so the comparison at the end needs a MetricValue
  // equality that lets the same NaN match.
  f.value = MetricValue::of_float(std::numeric_limits<float>::quiet_NaN());
  full.metrics = {f, a, n};
  auto back = read_sparkplug_payload(encode_sparkplug_payload(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}
