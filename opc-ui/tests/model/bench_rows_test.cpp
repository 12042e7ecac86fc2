// The simulator page's rows as a pure function of a variable's fields and its value.
#include <gtest/gtest.h>

#include "model/bench_rows.hpp"

namespace opc::ui {
namespace {

// Checks the two text functions behind a simulator row. bench_generator_text turns a tag's
// generator into one line of text, and bench_row joins a tag with an optional data value into
// display strings. The helper wraps one scalar in a Variant whose type is set by hand, so callers
// must pass a value of the matching C++ type.
ua::Variant scalar(ua::BuiltinType type, ua::Scalar value) {
  ua::Variant v;
  v.type = type;
  v.values.push_back(std::move(value));
  return v;
}

TEST(LiveBenchRows, GeneratorTexts) {
  struct Case {
    sim::TagGenerator generator;
    const char* text;
  };
  // A last Wave field of 0 leaves out the noise part and 0.25 adds it. PumpWave prints neither its
  // first field nor its last, 0.1.
  const Case cases[] = {
      {sim::Wave{1460, 12.5, 60, 0}, "sine 1460 \u00b112.5 / 60 s"},
      {sim::Wave{1460, 12.5, 60, 0.25}, "sine 1460 \u00b112.5 / 60 s + noise 0.25"},
      {sim::PumpWave{0, 21.1, 0.4, 30, 0.1}, "sine 21.1 \u00b10.4 / 30 s while running"},
      {sim::PumpFlag{0}, "Start and Stop"},
      {sim::BackwashFlag{1}, "StartBackwash"},
      {sim::HourCounter{1234.5}, "1234.5 h + hours since start"},
      {sim::Constant{3}, "static"},
      {sim::Setpoint{25}, "written value"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench_generator_text(c.generator), c.text);
}

TEST(LiveBenchRows, RowsFromFieldsAndValue) {
  sim::PlantTag tag;
  tag.name = "Intake.P101.Speed";
  tag.browse_name = "Speed";
  tag.node_id = ua::NodeId(2, 1001u);
  tag.unit = sim::TagUnit{"r/min", "RPM", 0, 3000};
  tag.writable = true;
  struct Case {
    ua::Variant value;
    const char* text;
  };
  // Both floating types get two decimals, so 2.0 keeps its zeros; integers are printed without
  // grouping, and an empty Variant gives a dash.
  const Case cases[] = {
      {scalar(ua::BuiltinType::Double, 3.14159), "3.14"},
      {scalar(ua::BuiltinType::Double, 2.0), "2.00"},
      {scalar(ua::BuiltinType::Float, 21.1f), "21.10"},
      {scalar(ua::BuiltinType::Boolean, false), "false"},
      {scalar(ua::BuiltinType::UInt32, std::uint32_t{488120}), "488120"},
      {ua::Variant{}, "-"},
  };
  for (const auto& c : cases) {
    ua::DataValue dv;
    dv.value = c.value;
    EXPECT_EQ(bench_row(tag, &dv).value, c.text);
  }
  // A status other than zero must reach the row unchanged.
  ua::DataValue bad;
  bad.value = scalar(ua::BuiltinType::Double, 1.0);
  bad.status = 0x808C0000u;
  const BenchRow row = bench_row(tag, &bad);
  EXPECT_EQ(row.name, "Speed");
  EXPECT_EQ(row.area, "Intake.P101");
  EXPECT_EQ(row.node_id, "ns=2;i=1001");
  EXPECT_EQ(row.data_type, "Double");
  EXPECT_EQ(row.unit, "r/min");
  EXPECT_EQ(row.status, 0x808C0000u);
  EXPECT_TRUE(row.writable);

  // A name without a dot has no area, namespace 0 drops the "ns=" prefix, and with a null value
  // the data type can come only from the tag.
  sim::PlantTag flat;
  flat.name = "Setpoint";
  flat.node_id = ua::NodeId(0, 85u);
  flat.value_type = sim::TagValueType::UInt16;
  const BenchRow missing = bench_row(flat, nullptr);
  EXPECT_EQ(missing.area, "");
  EXPECT_EQ(missing.node_id, "i=85");
  EXPECT_EQ(missing.value, "-");
  EXPECT_EQ(missing.status, 0u);
  EXPECT_EQ(missing.data_type, "UInt16");
}

}  // namespace
}  // namespace opc::ui
