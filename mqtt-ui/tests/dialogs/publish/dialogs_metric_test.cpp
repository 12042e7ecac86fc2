// Sparkplug metric commands: the value read by its datatype (ranges included) and the
// one-metric payload it becomes.
#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/publish/metric_command.hpp"
#include "mqtt/sparkplug/payload.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::SparkplugValue;
// Checks how typed text becomes a Sparkplug metric value and how one metric becomes the payload of
// a command. The datatype number decides the grammar and the range, and text that does not fit is
// refused with a message instead of being adjusted. The payload is checked by reading it back with
// the Sparkplug reader, so the tests look at what a receiver would see and not at raw bytes.
constexpr std::uint32_t Int8 = 1, Int16 = 2, Int32 = 3, Int64 = 4, UInt8 = 5, UInt32 = 7, UInt64 = 8, Float = 9, Double = 10,
                        Boolean = 11, String = 12, DateTime = 13;

// Outer blanks are dropped for all the kinds tried with them, and a leading plus is fine for
// numbers. Hexadecimal, units and a decimal comma are refused. Integers arrive as signed 64-bit
// values, except UInt64, whose largest value would not fit one.
TEST(MetricValue, EachDatatypeTakesItsOwnGrammar) {
  struct Case {
    std::string text;
    std::uint32_t datatype;
    std::optional<SparkplugValue> taken;  // none: refused
  } cases[] = {
      {"true", Boolean, SparkplugValue{true}},
      {"TRUE", Boolean, SparkplugValue{true}},
      {"tRuE", Boolean, SparkplugValue{true}},
      {" 1 ", Boolean, SparkplugValue{true}},
      {"false", Boolean, SparkplugValue{false}},
      {"0", Boolean, SparkplugValue{false}},
      {"yes", Boolean, std::nullopt},
      {"on", Boolean, std::nullopt},
      {"2", Boolean, std::nullopt},
      {"", Boolean, std::nullopt},
      {"12.5", Float, SparkplugValue{12.5f}},
      {"-3", Float, SparkplugValue{-3.0f}},
      {"1e3", Float, SparkplugValue{1000.0f}},
      {"+2.5", Float, SparkplugValue{2.5f}},
      {".5", Float, SparkplugValue{0.5f}},
      {"Infinity", Double, SparkplugValue{HUGE_VAL}},
      {"12,5", Float, std::nullopt},
      {"12.5 bar", Float, std::nullopt},
      {"", Float, std::nullopt},
      {"1e", Float, std::nullopt},
      {"0x10", Float, std::nullopt},
      {"42", Int32, SparkplugValue{std::int64_t{42}}},
      {"+42", Int32, SparkplugValue{std::int64_t{42}}},
      {"-7", Int32, SparkplugValue{std::int64_t{-7}}},
      {"4.0", Int32, std::nullopt},
      {"0x10", Int32, std::nullopt},
      {"-", Int32, std::nullopt},
      {"99999999999999999999", Int64, std::nullopt},
      {"9223372036854775807", Int64, SparkplugValue{std::int64_t{9'223'372'036'854'775'807}}},
      // The ranges: a value the datatype cannot hold is refused, never sent as another one.
      {"3000000000", Int32, std::nullopt},
      {"4294967295", Int32, std::nullopt},
      {"2147483647", Int32, SparkplugValue{std::int64_t{2'147'483'647}}},
      {"-2147483648", Int32, SparkplugValue{std::int64_t{-2'147'483'648LL}}},
      {"-129", Int8, std::nullopt},
      {"-128", Int8, SparkplugValue{std::int64_t{-128}}},
      {"32768", Int16, std::nullopt},
      {"256", UInt8, std::nullopt},
      {"4294967295", UInt32, SparkplugValue{std::int64_t{4'294'967'295LL}}},
      {"4294967296", UInt32, std::nullopt},
      {"-1", UInt64, std::nullopt},
      {"18446744073709551615", UInt64, SparkplugValue{std::uint64_t{18'446'744'073'709'551'615ull}}},
      {"18446744073709551616", UInt64, std::nullopt},
      {"-1", DateTime, std::nullopt},
      {"  pump on  ", String, SparkplugValue{std::string("pump on")}},
      {"", String, SparkplugValue{std::string()}},
  };
  for (const auto& c : cases) {
    const auto got = parse_metric_value(c.text, c.datatype);
    if (!c.taken) {
      // Has to stop the test here, because reading the error of a parse that succeeded is not
      // allowed.
      ASSERT_FALSE(got) << c.text << " as " << c.datatype;
      // There are two messages: one for booleans and one for the numeric types. No string row is
      // refused, not even the empty one.
      EXPECT_EQ(got.error(), c.datatype == Boolean ? boolean_refused : number_refused) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text << " as " << c.datatype << ": " << got.error();
      EXPECT_EQ(*got, *c.taken) << c.text << " as " << c.datatype;
    }
  }
  // NaN is kept out of the table because it is not equal to itself, so the comparison there would
  // fail even for a correct result.
  const auto nan = parse_metric_value("NaN", Float);
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(std::get<float>(nan->v)));
}

TEST(MetricDatatypes, TheSegmentOffersTheBirthsTypeAfterItsFour) {
  // The four types on offer whatever the birth says, in the order they are shown.
  const std::vector<std::uint32_t> four{Boolean, Float, Int32, String};
  const struct {
    std::optional<std::uint32_t> born;
    std::vector<std::uint32_t> offered;
  } cases[] = {
      {std::nullopt, four},
      {Float, four},
      {Double, {Boolean, Float, Int32, String, Double}},
      {Int64, {Boolean, Float, Int32, String, Int64}},
      {UInt64, {Boolean, Float, Int32, String, UInt64}},
      {DateTime, four},  // not a value the form reads
  };
  for (const auto& c : cases) {
    // Without a birth type the metric is set to Float. The last member carries the birth's type,
    // which is added at the end only if the form can read it and it is not among the four already.
    PublishMetric m{"m", c.born.value_or(Float), "1", c.born};
    EXPECT_EQ(offered_datatypes(m), c.offered) << c.born.value_or(0);
  }
}

TEST(MetricValue, ChangingTheDatatypeReadsTheSameTextAgain) {
  // The text "1" is good for all four types, as true, 1.0, 1 and "1", so switching between them
  // must not refuse it.
  for (std::uint32_t datatype : {Boolean, Float, Int32, String}) EXPECT_TRUE(parse_metric_value("1", datatype)) << datatype;
}

TEST(MetricPayload, OneNamedMetricStampedLikeItsPayload) {
  constexpr std::int64_t now = 1'772'355'907'123;
  // The count row shows how a negative Int32 travels: as an unsigned 32-bit number, so -7 becomes
  // 4294967296 - 7 = 4294967289, or 0xFFFFFFF9. The label row shows that text is trimmed on this
  // path too.
  struct Case {
    PublishMetric metric;
    mqtt::sparkplug::MetricValue value;
  } cases[] = {
      {{"speed", Float, "1500"}, mqtt::sparkplug::MetricValue::of_float(1500)},
      {{"Node Control/Rebirth", Boolean, "true"}, mqtt::sparkplug::MetricValue::of_bool(true)},
      {{"count", Int32, "-7"}, mqtt::sparkplug::MetricValue::of_int(0xFFFF'FFF9u)},
      {{"label", String, " A "}, mqtt::sparkplug::MetricValue::of_string("A")},
  };
  for (const auto& c : cases) {
    const auto bytes = metric_command_payload(c.metric, now);
    ASSERT_TRUE(bytes) << c.metric.name;
    // Decoding must succeed before the single metric can be looked at, hence the asserts in this
    // block.
    const auto decoded = mqtt::sparkplug::read_sparkplug_payload(*bytes);
    ASSERT_TRUE(decoded) << c.metric.name;
    ASSERT_EQ(decoded->metrics.size(), 1u);
    const auto& m = decoded->metrics[0];
    EXPECT_EQ(m.name, c.metric.name);
    // The metric goes out under its full name, so there is no alias that a receiver would have to
    // know from a birth.
    EXPECT_FALSE(m.alias);
    EXPECT_EQ(m.datatype, c.metric.datatype);
    EXPECT_EQ(m.value, c.value) << c.metric.name;
    EXPECT_EQ(decoded->timestamp, std::uint64_t(now));
    // The metric carries the same time as the payload around it, both taken from the time passed
    // in.
    EXPECT_EQ(m.timestamp, decoded->timestamp);
    EXPECT_FALSE(decoded->seq) << "commands carry no seq";
  }
  // A refusal by the parser comes through unchanged. The value fits 32 bits but is above the Int32
  // limit of 2147483647, and sent as it stands it would be read as -1.
  EXPECT_EQ(metric_command_payload({"x", Int32, "4294967295"}, now).error(), number_refused);
}

}  // namespace
}  // namespace mqtt::ui
