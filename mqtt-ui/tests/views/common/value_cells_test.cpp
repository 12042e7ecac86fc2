// The one-line payload and value cells over the payloads of tests/peers/sparkplug_payloads.js
// (written by node's sparkplug-payload) and over JSON, text and binary payloads.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "views/common/compact_table.hpp"
#include "views/common/payload_cell.hpp"
#include "model/text/texts.hpp"

namespace {

using namespace mqtt::ui;
using vantry::Role;

// Adds no separator of its own, so the spaces in the expected strings must come from the section
// texts. The roles are dropped; a test that cares about colour looks at the sections themselves.
std::string joined(const CellSections& s) {
  std::string out;
  for (const auto& [text, role] : s) out += text;
  return out;
}

// The span points into the characters of `s` and copies nothing, so the string has to outlive
// every use of the span.
std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

struct PeerPayloads : ::testing::Test {
  // Static because gtest builds a new fixture object for each test, while the Node script runs
  // once for the suite. The keys are the file names without ".bin".
  static inline std::map<std::string, mqtt::Bytes> files;
  static void SetUpTestSuite() {
    korv_test::TempDir dir{"mqtt-cells"};
    auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js",
                                     dir.path().string(), "cells"});
    ASSERT_EQ(r.status.code, 0) << r.err;
    // The files are read into memory here, while the temporary directory is still in scope. A file
    // that does not open gives empty bytes and no error at this point, so it would show up later
    // as a cell with the wrong text.
    for (const auto* name : {"cells_ndeath", "cells_ddeath", "cells_five", "cells_null", "cells_string"}) {
      std::ifstream in(dir.path() / (std::string(name) + ".bin"), std::ios::binary);
      files[name] = mqtt::Bytes(std::istreambuf_iterator<char>(in), {});
    }
  }
  // `at` throws for a name that was not loaded, where `[]` would quietly insert an empty payload.
  CellSections cell(const mqtt::engine::SparkplugHostView& view, std::string_view topic, const char* file) {
    return payload_cell_sections(view, topic, files.at(file));
  }
};

TEST_F(PeerPayloads, SparkplugCells) {
  mqtt::engine::SparkplugHostView none;
  EXPECT_EQ(joined(cell(none, "spBv1.0/G/NDEATH/edge1", "cells_ndeath")), "NDEATH bdSeq 7");
  const auto ddeath = cell(none, "spBv1.0/G/DDEATH/edge1/pump", "cells_ddeath");
  EXPECT_EQ(joined(ddeath), "DDEATH seq 0");
  EXPECT_EQ(ddeath[0].second, Role::warning);
  // Three metrics are written out with name and value, and the others are reduced to a count, here
  // "+2".
  EXPECT_EQ(joined(cell(none, "spBv1.0/G/NDATA/edge1", "cells_five")), "a 1 b true c 2.5 +2");
  const auto null = cell(none, "spBv1.0/G/NDATA/edge1", "cells_null");
  EXPECT_EQ(joined(null), "mode null");
  // The payload holds one metric, so the last section is its value; the role of the name is not
  // checked.
  EXPECT_EQ(null.back().second, Role::text_faint);
  const auto on = cell(none, "spBv1.0/G/NDATA/edge1", "cells_string");
  EXPECT_EQ(joined(on), "mode \"on\"");
  EXPECT_EQ(on.back().second, Role::value1);
  // No bytes at all is a case of its own, "empty", and not a decoding error. In the next check
  // each 0xFF has the varint continuation bit set, so the first protobuf tag never ends and the
  // cell says "bad protobuf".
  EXPECT_EQ(joined(payload_cell_sections(none, "spBv1.0/G/NDATA/edge1", {})), "empty");
  const auto bad = payload_cell_sections(none, "spBv1.0/G/NDATA/edge1", bytes("\xFF\xFF\xFF"));
  EXPECT_EQ(bad, (CellSections{{"bad protobuf", Role::danger}}));
}

namespace {
// Makes a metric as a birth declares it: name, alias and data type, with no value. The numbers are
// Sparkplug's data types, such as 3 for Int32, 9 for Float, 10 for Double and 11 for Boolean.
mqtt::engine::MetricState metric_of(std::string name, std::uint64_t alias, std::uint8_t datatype) {
  mqtt::engine::MetricState m;
  m.name = std::move(name);
  m.alias = alias;
  m.datatype = datatype;
  return m;
}
}  // namespace

TEST(ValueCells, AliasesFloatsAndThreeMetrics) {
  using MV = mqtt::sparkplug::MetricValue;
  auto payload = [](std::vector<mqtt::sparkplug::Metric> metrics) {
    mqtt::sparkplug::Payload p;
    p.seq = 1;
    p.metrics = std::move(metrics);
    return mqtt::sparkplug::encode_sparkplug_payload(p);
  };
  mqtt::sparkplug::Metric by_alias;
  by_alias.alias = 12;
  // This is the 32-bit float nearest 0.1 widened to a double. Its text tells which type was
  // applied: all digits as a double, "0.1" as a Float.
  by_alias.value = MV::of_double(0.10000000149011612);
  const auto data = payload({by_alias});
  // The same view is filled step by step, so the order of the checks matters: first nothing
  // declares alias 12, then a device does, then the node as well.
  mqtt::engine::SparkplugHostView view;
  EXPECT_EQ(joined(payload_cell_sections(view, "spBv1.0/G/NDATA/edge1", data)), "alias 12 0.10000000149011612");
  // `[]` creates the node under the group and edge node that the topic names; under another key
  // the alias would stay unresolved.
  auto& node = view.nodes[{"G", "edge1"}];
  node.group = "G", node.edge_node = "edge1";
  node.devices["pump"].metrics.push_back(metric_of("speed", 12, 9));
  EXPECT_EQ(joined(payload_cell_sections(view, "spBv1.0/G/NDATA/edge1", data)), "speed 0.1") << "declared in a DBIRTH";
  // The node and its device now both declare alias 12, and the node's own metric wins. Its type 10
  // also brings back the long digits that the device's type 9 had shortened.
  node.metrics.push_back(metric_of("temp", 12, 10));
  EXPECT_EQ(joined(payload_cell_sections(view, "spBv1.0/G/NDATA/edge1", data)), "temp 0.10000000149011612")
      << "the NBIRTH first";
  mqtt::sparkplug::Metric a, b, c;
  a.name = "x", a.datatype = 9, a.value = MV::of_float(-18.0f);
  // A negative Int32 travels as an unsigned number: -5 is stored as 4294967291, and data type 3 is
  // what turns it back into -5.
  b.name = "y", b.datatype = 3, b.value = MV::of_int(static_cast<std::uint32_t>(-5));
  c.name = "z", c.datatype = 11, c.value = MV::of_bool(false);
  EXPECT_EQ(joined(payload_cell_sections(view, "spBv1.0/G/NDATA/edge1", payload({a, b, c}))), "x -18.0 y -5 z false");

  EXPECT_EQ(float_text(0, false), "0.0");
  EXPECT_EQ(float_text(5, false), "5.0");
  EXPECT_EQ(float_text(-0.0, false), "-0.0");
  EXPECT_EQ(float_text(0.001, false), "0.001");
  EXPECT_EQ(float_text(0.00099, false), "9.9000e-4");
  EXPECT_EQ(float_text(9999999.5, false), "9999999.5");
  EXPECT_EQ(float_text(10000000, false), "1.0000e7");
  EXPECT_EQ(float_text(0.1, true), "0.1");
  EXPECT_EQ(float_text(0.1 + 0.2, false), "0.30000000000000004");
}

TEST(ValueCells, JsonTextAndHex) {
  mqtt::engine::SparkplugHostView none;
  struct Case {
    std::string topic, payload, shown;
  };
  const std::string two_hundred(200, 'x');
  // The limits show in the cases: an object gives its first four pairs, a string value is cut to
  // 24 characters, plain text to 60 characters and hex to 12 bytes. An array at the top level and
  // JSON that does not parse are shown as text. The binary case passes its length because a
  // literal would otherwise end at the zero byte.
  for (const auto& c : std::vector<Case>{
           {"spBv1.0/STATE/scada", R"({"online":true,"timestamp":1700000000000})", "online true timestamp 1700000000000"},
           {"a", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6})", "a 1 b 2 c 3 d 4"},
           {"a", R"({"long":"abcdefghijklmnopqrstuvwxy","o":{"k":1},"l":[1,2,3],"n":2.50,"e":1e3})",
            "long abcdefghijklmnopqrstuvwx o {\xE2\x80\xA6} l [3] n 2.5"},
           {"a", R"({"x":0.1,"y":1e21,"z":-2.0})", "x 0.1 y 1000000000000000000000 z -2"},
           {"a", "[1,2]", "[1,2]"},
           {"a", "a\nb", "a b"},
           {"a", two_hundred, std::string(60, 'x')},
           {"a", std::string("\xFF\x00", 2), "FF 00"},
           {"a", std::string(40, '\xFF'), "FF FF FF FF FF FF FF FF FF FF FF FF"},
           {"a", "{}", ""},
           {"a", "{\"a\":", "{\"a\":"},
       }) {
    EXPECT_EQ(joined(payload_cell_sections(none, c.topic, bytes(c.payload))), c.shown) << c.payload;
  }
  const auto text = payload_cell_sections(none, "a", bytes("hello"));
  // Comparing whole sections also proves that plain text is a single section with the value role,
  // which `joined` would hide.
  EXPECT_EQ(text, (CellSections{{"hello", Role::value1}}));
}

}  // namespace

namespace {

// The arguments are the table width, the columns and the measured content widths. A measured
// column takes its content plus 12, capped at its declared width; the flexible one takes the rest
// after 24 points of margin: 400 - 24 - 52 - 60 = 264.
TEST(CompactTable, ColumnWidths) {
  using mqtt::ui::TableColumn;
  // Two measured columns and a flexible one.
  EXPECT_EQ(compact_column_widths(400, {{"a", 0, 0}, {"b", 100, 0}, {"c", 100, 0}}, {0, 40, 48}),
            (std::vector<float>{264, 52, 60}));
  // Here the rest is 100 - 24 - 52 - 60 = -36, so the flexible column falls back to its floor of
  // 40 and the columns together are wider than the table.
  EXPECT_EQ(compact_column_widths(100, {{"a", 0, 0}, {"b", 100, 0}, {"c", 100, 0}}, {0, 40, 48}),
            (std::vector<float>{40, 52, 60}));
  // A declared 60: 30 of content gives 42, 100 is cut to 60.
  EXPECT_EQ(compact_column_widths(400, {{"a", 60, 0}, {"b", 60, 0}}, {30, 100}), (std::vector<float>{42, 60}));
  // Only the first flexible column stretches.
  EXPECT_EQ(compact_column_widths(400, {{"a", 0, 0}, {"b", 0, 0}}, {10, 20}), (std::vector<float>{344, 32}));
}

}  // namespace
