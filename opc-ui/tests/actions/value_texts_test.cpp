// The value, status and structural texts: each Part's edge cases as tables.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "model/text/value_forms.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {
namespace {

using testing::scalar_of;

WireValue str(std::string s) { return WireValue::make<WireValue::String>(std::move(s)); }
// A null String, made in place (a nullopt temporary trips GCC 12's uninitialised warning).
WireValue null_str() { return WireValue::make<WireValue::String>(); }

// Elements are given as a plain vector, so the array built here has a values list even when it is
// empty. A null array, whose values are nullopt, cannot come from this helper and is built from
// VariantArray directly. The type is the OPC UA number of the element type, such as 6 for Int32 or
// 12 for String, and nothing here checks it against the elements.
VariantValue array_of(std::uint8_t type, std::vector<WireValue> values,
                      std::optional<std::vector<std::int32_t>> dims = std::nullopt) {
  return VariantValue::array(VariantArray{type, std::move(values), std::move(dims)});
}

// Checks the two scalar forms side by side. variant_text puts a String in quotes and writes null
// for a null one; scalar_text gives the bare characters, and nothing for null.
TEST(ValueTexts, VariantAndScalarTexts) {
  struct Case {
    WireValue value;
    std::string variant, scalar;
  };
  // The largest UInt64 shows that its digits pass through neither a signed 64-bit integer nor a
  // double, which would round it to 18446744073709551616. Quotes inside a String are copied
  // without a backslash, so the variant form is for reading and cannot be parsed back. A DateTime
  // and an array give just a type word in both forms.
  const Case cases[] = {
      {WireValue::make<WireValue::Boolean>(true), "true", "true"},
      {WireValue::make<WireValue::SByte>(std::int8_t{-5}), "-5", "-5"},
      {WireValue::make<WireValue::UInt64>(std::uint64_t{18446744073709551615u}), "18446744073709551615",
       "18446744073709551615"},
      {WireValue::make<WireValue::Double>(2.5), "2.5", "2.5"},
      {str("say \"hi\""), "\"say \"hi\"\"", "say \"hi\""},
      {null_str(), "null", ""},
      {WireValue::make<WireValue::DateTime>(DateTime{5}), "DateTime", "DateTime"},
      {wire_array(std::vector<WireValue>{}), "array", "array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(variant_text(c.value), c.variant);
    EXPECT_EQ(scalar_text(c.value), c.scalar);
  }
}

TEST(ValueTexts, ValueTextAndDecimals) {
  const auto ints = array_of(6, {WireValue::make<WireValue::Int32>(1), WireValue::make<WireValue::Int32>(2),
                                 WireValue::make<WireValue::Int32>(3)});
  EXPECT_EQ(value_text(ints), "1, 2, 3");
  EXPECT_EQ(value_text(array_of(12, {str("a"), str("b")})), "a, b");
  // A null Variant and an array whose values are null both end as empty text, not as the word null
  // that variant_text gives a null String.
  EXPECT_EQ(value_text(VariantValue::null()), "");
  EXPECT_EQ(value_text(VariantValue::array(VariantArray{6, std::nullopt, std::nullopt})), "");
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::Int32>(1234567), 2), "1,234,567.00");
  // This is -(2^53 + 1), the first negative integer a double cannot hold. Going through a double
  // would end in 992, so the grouping has to work on the integer's own digits.
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::Int64>(std::int64_t{-9007199254740993}), 0),
            "-9,007,199,254,740,993");
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::UInt64>(std::numeric_limits<std::uint64_t>::max()), 1),
            "18,446,744,073,709,551,615.0");
  // Rounded to two decimals this would read -0.00 and hide that the value is not zero, so the
  // value's own digits are shown instead of the asked number of decimals.
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::Double>(-0.001), 2), "-0.001");
  // The text is the shortest one for a float. Widened to a double first, 0.0042f would show a tail
  // of extra digits.
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::Float>(0.0042f), 2), "0.0042");
  // Strings are quoted here, and a null one becomes a pair of quotes, unlike in variant_text.
  EXPECT_EQ(value_text_decimals(VariantValue::scalar(null_str()), 2), "\"\"");
  EXPECT_EQ(value_text_decimals(VariantValue::scalar(str("x")), 2), "\"x\"");
  EXPECT_EQ(value_text_decimals(scalar_of<WireValue::Boolean>(false), 2), "false");
  // The decimals do not reach the elements of an array, so the text equals that of value_text.
  EXPECT_EQ(value_text_decimals(ints, 2), "1, 2, 3");
}

// Numbers are equal by value across their types, with two differences from a plain comparison: NaN
// equals NaN, and a Boolean is no number, so true differs from Byte 1. A Float is compared as the
// value it really holds: 0.1f is about 0.1000000015 and so differs from the Double 0.1.
TEST(ValueTexts, ValueEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    WireValue a, b;
    bool equal;
  };
  const Case cases[] = {
      {WireValue::make<WireValue::Double>(nan), WireValue::make<WireValue::Double>(nan), true},
      {WireValue::make<WireValue::Float>(0.0f), WireValue::make<WireValue::Double>(-0.0), true},
      {WireValue::make<WireValue::Boolean>(true), WireValue::make<WireValue::Byte>(std::uint8_t{1}), false},
      {WireValue::make<WireValue::Int32>(5), WireValue::make<WireValue::UInt16>(std::uint16_t{5}), true},
      {WireValue::make<WireValue::Float>(0.1f), WireValue::make<WireValue::Double>(0.1), false},
      {str("5"), WireValue::make<WireValue::Int32>(5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(value_equal(c.a, c.b), c.equal) << variant_text(c.a) << " " << variant_text(c.b);
}

TEST(ValueTexts, StatusTexts) {
  // The label brings its own leading space, so it can follow other text directly and leaves no
  // stray space when there is no status.
  EXPECT_EQ(opc_status_code_label(std::nullopt), "");
  EXPECT_EQ(opc_status_code_label(0u), " (Good 0x00000000)");
  EXPECT_EQ(opc_status_code_label(0x803B0000u), " (Bad_NotWritable 0x803B0000)");
  // The name is looked up from the upper 16 bits. 0x80FF1234 is cut to 0x80FF0000, which has no
  // name here, so that cut code stands in for the name, while the full code follows it unchanged.
  EXPECT_EQ(opc_status_code_label(0x80FF1234u), " (Bad_0x80FF0000 0x80FF1234)");
  EXPECT_EQ(read_status_text(std::nullopt), "the server did not answer the Read");
  // A DataValue whose status was not set reads like a missing answer, not like Good.
  DataValue no_status;
  EXPECT_EQ(read_status_text(no_status), "the server did not answer the Read");
  DataValue bad;
  bad.status = 0x80FF1234u;
  EXPECT_EQ(read_status_text(bad), "Bad_0x80FF0000");
  EXPECT_EQ(access_level_text(3), "CurrentRead, CurrentWrite");
  EXPECT_EQ(access_level_text(0x7F),
            "CurrentRead, CurrentWrite, HistoryRead, HistoryWrite, SemanticChange, StatusWrite, TimestampWrite");
  EXPECT_EQ(access_level_text(0), "none");
  // Bit 7 has no name in the table, so a level with just that bit set gives the same text as zero.
  EXPECT_EQ(access_level_text(0x80), "none");
  // 0x0F sets four bits but three names come out: bit 1 is reserved in EventNotifier and is
  // skipped without a placeholder.
  EXPECT_EQ(flag_names_text(0x0F, event_notifier_flags), "SubscribeToEvents, HistoryRead, HistoryWrite");
  EXPECT_EQ(attribute_name(13), "Value");
  EXPECT_EQ(attribute_name(27), "AccessLevelEx");
}

// The result is either an EditKind, the value type plus whether it is an array, or an error text
// for the user. Rank -1 is a scalar and rank 1 a one-dimensional array; -3, which allows either,
// and 2 are refused.
TEST(ValueTexts, EditKinds) {
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(0, 12), 1), (EditKind{WireValue::String, true}));
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(0, 11), -1), (EditKind{WireValue::Double, false}));
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(0, 13), -1).error(), "DataType i=13 is not edited here yet");
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(0, 6), -3).error(), "ValueRank -3 is not edited here yet");
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(0, 6), 2).error(), "ValueRank 2 is not edited here yet");
  // The DataType is judged first.
  EXPECT_EQ(data_type_value_rank_text(NodeId::numeric(2, 3002), 2).error(), "DataType ns=2;i=3002 is not edited here yet");
}

TEST(ValueTexts, ElapsedAndSize) {
  // Milliseconds are rounded to whole seconds before the unit is chosen, and minutes are rounded
  // from those seconds. 89500 ms becomes 90 s, which is 1.5 min and shows as 2 min; rounding the
  // milliseconds straight to minutes would give 1.
  const std::pair<std::int64_t, const char*> elapsed[] = {
      {59499, "59 s"},       {59500, "1 min"},         {89499, "1 min"},          {89500, "2 min"},
      {3599499, "60 min"},   {3599500, "1 h 00 min"},  {5400000, "1 h 30 min"},   {-2000, "-1 s"},
  };
  for (const auto& [ms, text] : elapsed) EXPECT_EQ(elapsed_text(ms), text) << ms;
  // The unit is picked from the exact byte count, before rounding. 1048575 is one byte short of a
  // megabyte, so it stays in KB and shows as 1024.0 KB.
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"},
      {4299161, "4.1 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes), text) << bytes;
}

// One row is changed step by step, so each check depends on what the steps before it left set.
// Moving a step changes what the later ones test.
TEST(ValueTexts, ValueCellRoles) {
  SubscriptionRow row;
  row.value = scalar_of<WireValue::Double>(2.5);
  EXPECT_EQ(value_cell(row).role, vantry::Role::value2);
  // The top two bits of a status give its severity: 0x80000000 is Bad and 0x40000000 is Uncertain.
  // Both win over the role the value's type would give.
  row.status = 0x80000000u;
  EXPECT_EQ(value_cell(row).role, vantry::Role::danger);
  row.status = 0x40000000u;
  EXPECT_EQ(value_cell(row).role, vantry::Role::warning);
  row.status = 0;
  row.value_label = "Running";
  EXPECT_EQ(value_cell(row), (ValueCell{"Running", vantry::Role::value3}));
  // The label Running is still set here, and the String keeps its own role all the same; for the
  // number above, the label changed the role to value3.
  row.value = VariantValue::scalar(str("x"));
  EXPECT_EQ(value_cell(row).role, vantry::Role::value1);
  // The label goes first, as it would give value3 by itself and hide whether the Boolean does.
  row.value_label.reset();
  row.value = VariantValue::scalar(WireValue::make<WireValue::Boolean>(true));
  EXPECT_EQ(value_cell(row).role, vantry::Role::value3);
  // A Good array is shown plainly but coloured faint, like any value that is not a scalar.
  row.value = array_of(6, {WireValue::make<WireValue::Int32>(1), WireValue::make<WireValue::Int32>(2)});
  EXPECT_EQ(value_cell(row).role, vantry::Role::text_faint);
  row.value.reset();
  EXPECT_EQ(value_cell(row), (ValueCell{"null", vantry::Role::text_faint}));
}

TEST(ValueForms, StructuralText) {
  struct Case {
    VariantValue value;
    std::string text;
  };
  // The expected texts have the shape of Rust's Debug output. Doubles turn to exponent form from
  // 1e16 upwards and below 0.0001, and otherwise keep at least one decimal. In strings the
  // apostrophe stays as it is, while the combining accent and the zero-width space are written as
  // code points, since they could not be seen. A null array gives None and an empty one Some([]),
  // so the two stay apart.
  const Case cases[] = {
      {scalar_of<WireValue::Int32>(1), "Scalar(Int32(1))"},
      {scalar_of<WireValue::Double>(1.0), "Scalar(Double(1.0))"},
      {scalar_of<WireValue::Float>(0.1f), "Scalar(Float(0.1))"},
      {scalar_of<WireValue::Double>(1e16), "Scalar(Double(1e16))"},
      {scalar_of<WireValue::Double>(9999999999999998.0), "Scalar(Double(9999999999999998.0))"},
      {scalar_of<WireValue::Double>(0.0001), "Scalar(Double(0.0001))"},
      {scalar_of<WireValue::Double>(0.00009), "Scalar(Double(9e-5))"},
      {scalar_of<WireValue::Double>(2.5e20), "Scalar(Double(2.5e20))"},
      {scalar_of<WireValue::Double>(-0.0), "Scalar(Double(-0.0))"},
      {scalar_of<WireValue::Double>(-std::numeric_limits<double>::infinity()), "Scalar(Double(-inf))"},
      {VariantValue::scalar(str("a\nb\"\\\t")), "Scalar(String(Some(\"a\\nb\\\"\\\\\\t\")))"},
      {VariantValue::scalar(str("e\xCC\x81\xE2\x80\x8B'")), "Scalar(String(Some(\"e\\u{301}\\u{200b}'\")))"},
      {VariantValue::scalar(null_str()), "Scalar(String(None))"},
      {VariantValue::scalar(WireValue::make<WireValue::StatusCode>(StatusCode{0x80000000u})),
       "Scalar(StatusCode(StatusCode(2147483648)))"},
      {VariantValue::scalar(WireValue::make<WireValue::ByteString>(ByteString{1, 2, 255})),
       "Scalar(ByteString(Some([1, 2, 255])))"},
      {VariantValue::scalar(WireValue::make<WireValue::NodeId>(NodeId::string(2, "P"))),
       "Scalar(NodeId(NodeId { namespace: 2, identifier: String(\"P\") }))"},
      {VariantValue::scalar(WireValue::make<WireValue::LocalizedText>(LocalizedText{std::nullopt, "t"})),
       "Scalar(LocalizedText(LocalizedText { locale: None, text: Some(\"t\") }))"},
      {array_of(11, {WireValue::make<WireValue::Double>(1.0), WireValue::make<WireValue::Double>(2.5)}),
       "Array(VariantArray { element_type: Double, values: Some([Double(1.0), Double(2.5)]), dimensions: None })"},
      {array_of(6,
                {WireValue::make<WireValue::Int32>(1), WireValue::make<WireValue::Int32>(2),
                 WireValue::make<WireValue::Int32>(3), WireValue::make<WireValue::Int32>(4)},
                std::vector<std::int32_t>{2, 2}),
       "Array(VariantArray { element_type: Int32, values: Some([Int32(1), Int32(2), Int32(3), Int32(4)]), "
       "dimensions: Some([2, 2]) })"},
      {VariantValue::array(VariantArray{6, std::nullopt, std::nullopt}),
       "Array(VariantArray { element_type: Int32, values: None, dimensions: None })"},
      {array_of(6, {}), "Array(VariantArray { element_type: Int32, values: Some([]), dimensions: None })"},
      {VariantValue::scalar(wire_variant(array_of(6, {}))),
       "Scalar(Variant(Array(VariantArray { element_type: Int32, values: Some([]), dimensions: None })))"},
      {VariantValue::null(), "Null"},
  };
  for (const Case& c : cases) EXPECT_EQ(variant_debug_text(c.value), c.text);
}

TEST(ValueForms, CsvCell) {
  // A comma, a quote, a carriage return or a line feed puts the cell in quotes; tabs, semicolons
  // and outer spaces do not. Inner quotes are doubled, so a cell of one quote becomes four.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"plain", "plain"}, {"a,b", "\"a,b\""}, {"\r", "\"\r\""},
      {"a\tb;c", "a\tb;c"}, {"\"", "\"\"\"\""}, {" x ", " x "},   {"line\nbreak", "\"line\nbreak\""},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(csv_cell(text), cell);
}

}  // namespace
}  // namespace opc::ui
