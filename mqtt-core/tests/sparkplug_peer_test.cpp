// Sparkplug B payloads against npm sparkplug-payload, in both directions.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "hex.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "node_peer.hpp"

using namespace mqtt;
using namespace mqtt::sparkplug;
using nlohmann::json;

namespace {

json run_node(const std::vector<std::string>& args) { return run_node_peer("sparkplug_table.js", args); }

// Finds the first metric with this name and skips those without one. The pointer goes into
// p.metrics, so it lasts as long as that vector is left alone; nullptr means no such name.
const Metric* by_name(const Payload& p, std::string_view name) {
  for (const Metric& m : p.metrics)
    if (m.name && *m.name == name) return &m;
  return nullptr;
}

}  // namespace

TEST(SparkplugPeer, ItsPayloadReadsWithTheSameValues) {
  const Bytes bytes = peer_bytes(run_node({"encode"})["hex"]);
  auto decoded = decode_sparkplug_payload(bytes);
  ASSERT_TRUE(decoded.result) << decoded.result.error().message;
  // p refers into decoded, which has to stay in scope; the assertion above keeps a failed result
  // from being dereferenced.
  const Payload& p = *decoded.result;
  EXPECT_EQ(p.seq, 255u);
  EXPECT_EQ(p.timestamp, 1700000000000u);
  EXPECT_EQ(find_bdseq(p.metrics), 3u);
  // Texts are compared rather than numbers because a NaN is unequal to itself and -0 equals 0, so
  // a floating-point == would miss both cases.
  const std::pair<const char*, const char*> texts[] = {
      {"i8", "-1"}, {"i16", "-300"}, {"i32", "-5"}, {"i64", "-7"}, {"u8", "200"}, {"u16", "60000"}, {"u32", "4000000000"},
      {"u64", "18446744073709551615"}, {"f", "1.5"}, {"fnan", "NaN"}, {"fneg0", "-0"}, {"d", "0.1"}, {"dnan", "NaN"}, {"dneg0", "-0"},
      {"b", "true"}, {"s", "\"h\u00e9llo\""}, {"dt", "2023-11-14T22:13:20.123Z"}, {"by", "3 bytes"},
      {"ds", "DataSet 2 columns \u00D7 2 rows"}, {"tdef", "Template definition v1 · 1 metric"}, {"tinst", "Template tdef · 1 metric"}};
  for (const auto& [name, text] : texts) {
    const Metric* m = by_name(p, name);
    ASSERT_NE(m, nullptr) << name;
    // No type is passed in, so the metric's own datatype decides how its stored bits read.
    auto v = metric_typed_value(*m, std::nullopt);
    ASSERT_TRUE(v) << name;
    EXPECT_EQ(dataset_value_text(*v), text) << name;
  }
  // The loop above has already asserted that ds and tinst exist and have a value, so both are
  // dereferenced here without a check. auto makes copies, which outlive what the calls return.
  const auto ds = std::get<DataSet>(metric_typed_value(*by_name(p, "ds"), std::nullopt)->v);
  EXPECT_EQ(ds.rows.at(1).cells.at(0), (SparkplugValue{std::int64_t{-2}}));
  EXPECT_EQ(ds.rows.at(1).cells.at(1), (SparkplugValue{std::string("y")}));
  const auto tinst = std::get<Template>(metric_typed_value(*by_name(p, "tinst"), std::nullopt)->v);
  EXPECT_EQ(tinst.parameters.at(0).value, (SparkplugValue{std::int64_t{-1}}));
  EXPECT_EQ(tinst.metrics.at(0).name, "speed");
  const Metric* nul = by_name(p, "nul");
  ASSERT_NE(nul, nullptr);
  EXPECT_TRUE(nul->is_null);
  EXPECT_FALSE(metric_typed_value(*nul, std::nullopt));
  // This metric has no name, so by_name cannot find it and it is taken by its place at the end of
  // the payload.
  const Metric& aliased = p.metrics.back();
  EXPECT_FALSE(aliased.name);
  EXPECT_EQ(aliased.alias, 5u);
  EXPECT_TRUE(aliased.is_historical);
  EXPECT_TRUE(aliased.is_transient);
  EXPECT_EQ(metric_summary(aliased), "alias 5 · Int32");
  // Encoding what we read gives a payload that reads the same.
  EXPECT_EQ(read_sparkplug_payload(encode_sparkplug_payload(p)).value(), p);
}

TEST(SparkplugPeer, OurPayloadsDecodeThere) {
  // The datatype is set before the value because metric_value_for_type converts to that type and
  // returns nothing for a value it cannot hold. EXPECT is used since gtest's ASSERT macros need a
  // function that returns void, and this one returns the metric.
  auto metric = [](std::string name, SparkplugDataType t, SparkplugValue v) {
    Metric m;
    m.name = std::move(name);
    m.datatype = static_cast<std::uint32_t>(t);
    m.value = metric_value_for_type(v, *m.datatype);
    EXPECT_TRUE(m.value) << *m.name;
    return m;
  };
  using DT = SparkplugDataType;
  Payload p;
  p.timestamp = 1700000000000;
  p.seq = 255;
  p.uuid = "u-1";
  p.metrics = {metric("bdSeq", DT::Int64, {std::int64_t{2}}),     metric("i32", DT::Int32, {std::int64_t{-5}}),
               metric("u8", DT::UInt8, {std::uint64_t{200}}),      metric("u32", DT::UInt32, {std::uint64_t{4000000000u}}),
               metric("u64", DT::UInt64, {~std::uint64_t{0}}),     metric("f", DT::Float, {1.5f}),
               metric("d", DT::Double, {-0.0}),                    metric("b", DT::Boolean, {true}),
               metric("s", DT::String, {std::string("text")}),     metric("dt", DT::DateTime, {sparkplug::DateTime{1700000000123}})};
  Metric nul;
  nul.name = "nul";
  // 3 is Int32; the metric states its type though it has no value.
  nul.datatype = 3;
  nul.is_null = true;
  p.metrics.push_back(nul);
  // DataSet (types sparkplug-payload decodes) and Template instance with a String parameter
  const Bytes ds = hex("08 02 12 01 61 12 01 62 18 07 18 0C 22 0A 0A 02 10 07 0A 04 32 02 68 69");
  // The bytes give two columns, a and b, with types 7 (UInt64) and 12 (String) written one by one,
  // then a row of 10 bytes whose cells are 7 and "hi".
  Metric dsm;
  dsm.name = "ds";
  dsm.datatype = 16;
  dsm.value = MetricValue::of_bytes(MetricValue::Kind::DataSet, ds);
  p.metrics.push_back(dsm);
  // Template reference "T", is_definition false, and a parameter "k" of type 12 (String) that
  // holds the text "value".
  const Bytes tmpl = hex("22 01 54 28 00 1A 0C 0A 01 6B 10 0C 42 05 76 61 6C 75 65");
  Metric tm;
  tm.name = "tm";
  tm.datatype = 19;
  tm.value = MetricValue::of_bytes(MetricValue::Kind::Template, tmpl);
  p.metrics.push_back(tm);

  Payload rebirth;
  rebirth.timestamp = 1;
  rebirth.metrics = {metric("Node Control/Rebirth", DT::Boolean, {true})};

  korv_test::TempDir dir;
  // Both payloads go into one file as hex, so a single Node run decodes them and gives back one
  // entry for each, in the same order.
  korv_test::write_file(dir / "ours.json", json::array({to_hex(encode_sparkplug_payload(p)), to_hex(encode_sparkplug_payload(rebirth))}).dump());
  const json out = run_node({"decode", (dir / "ours.json").string()});
  ASSERT_EQ(out.size(), 2u);
  const json& j = out[0];
  EXPECT_EQ(j["seq"], "255");
  EXPECT_EQ(j["timestamp"], "1700000000000");
  EXPECT_EQ(j["uuid"], "u-1");
  std::map<std::string, json> values, types;
  for (const json& m : j["metrics"]) {
    values[m["name"]] = m["value"];
    types[m["name"]] = m["type"];
  }
  // A 64-bit number may come back as a string or as a JSON number; dump turns 2 into "2", so
  // either form passes.
  auto as_string = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  EXPECT_EQ(as_string(values["bdSeq"]), "2");
  EXPECT_EQ(values["i32"], -5);
  EXPECT_EQ(values["u8"], 200);
  // UInt32 travels in int_value here; sparkplug-payload looks for it in long_value only and
  // shows null (the other direction, long_value, reads here: see the test above).
  EXPECT_TRUE(values.contains("u32"));
  EXPECT_EQ(as_string(values["u64"]), "18446744073709551615");
  EXPECT_EQ(values["f"], 1.5);
  // JavaScript's JSON.stringify writes the number -0 as 0, so the sign can be seen here because
  // the value arrives as a string.
  EXPECT_EQ(values["d"], "-0");
  EXPECT_EQ(values["b"], true);
  EXPECT_EQ(values["s"], "text");
  EXPECT_EQ(as_string(values["dt"]), "1700000000123");
  EXPECT_TRUE(values["nul"].is_null());
  EXPECT_EQ(types["ds"], "DataSet");
  EXPECT_EQ(values["ds"]["columns"], json::array({"a", "b"}));
  EXPECT_EQ(as_string(values["ds"]["rows"][0][0]), "7");
  EXPECT_EQ(values["ds"]["rows"][0][1], "hi");
  EXPECT_EQ(values["tm"]["templateRef"], "T");
  EXPECT_EQ(values["tm"]["parameters"][0]["value"], "value");
  const json& rb = out[1]["metrics"];
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_EQ(rb[0]["name"], "Node Control/Rebirth");
  EXPECT_EQ(rb[0]["type"], "Boolean");
  EXPECT_EQ(rb[0]["value"], true);
}
