// A value's number, shared by the chart, the value comparison and the labelled cell: which
// kinds have one, and 64-bit integers kept exact where they are compared or written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "opc/codec/value_number.hpp"

namespace opc {
namespace {

using W = WireValue;

// 2^53 is where a double stops holding every integer: 2^53 + 1 rounds back to 2^53, so a
// comparison made through double cannot tell the two apart.
constexpr std::uint64_t two_53 = std::uint64_t{1} << 53;

// Puts each value through the three wire functions and, wrapped as a scalar variant, through
// variant_number. Floats have a number and a text but no integer, and the kinds without a number
// give nullopt in all three columns.
TEST(ValueNumber, EachKindWithOrWithoutANumber) {
  struct Case {
    const char* what;
    WireValue value;
    std::optional<double> number;
    // Sign and magnitude, with true for a negative value: -128 is {true, 128} and zero is {false,
    // 0}. An unsigned magnitude is needed for the lowest Int64, whose 2^63 does not fit in a
    // signed 64-bit integer.
    std::optional<WireInteger> integer;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"SByte lowest", W::make<W::SByte>(std::int8_t{-128}), -128.0, WireInteger{true, 128}, "-128"},
      {"Byte highest", W::make<W::Byte>(std::uint8_t{255}), 255.0, WireInteger{false, 255}, "255"},
      {"Int16 lowest", W::make<W::Int16>(std::int16_t{-32768}), -32768.0, WireInteger{true, 32768}, "-32768"},
      {"UInt16 highest", W::make<W::UInt16>(std::uint16_t{65535}), 65535.0, WireInteger{false, 65535}, "65535"},
      {"Int32 minus one", W::make<W::Int32>(-1), -1.0, WireInteger{true, 1}, "-1"},
      {"UInt32 highest", W::make<W::UInt32>(std::uint32_t{4294967295u}), 4294967295.0,
       WireInteger{false, 4294967295u}, "4294967295"},
      {"Int64 zero", W::make<W::Int64>(std::int64_t{0}), 0.0, WireInteger{false, 0}, "0"},
      // Beyond 2^53 the double rounds; the integer and its text keep every digit.
      {"Int64 2^53 + 1", W::make<W::Int64>(static_cast<std::int64_t>(two_53 + 1)), 9007199254740992.0,
       WireInteger{false, two_53 + 1}, "9007199254740993"},
      {"Int64 lowest", W::make<W::Int64>(std::numeric_limits<std::int64_t>::min()), -9223372036854775808.0,
       WireInteger{true, std::uint64_t{1} << 63}, "-9223372036854775808"},
      {"UInt64 highest", W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max()), 18446744073709551616.0,
       WireInteger{false, std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"Float", W::make<W::Float>(21.1f), static_cast<double>(21.1f), std::nullopt, "21.1"},
      {"Double", W::make<W::Double>(-0.5), -0.5, std::nullopt, "-0.5"},
      {"Double infinity", W::make<W::Double>(std::numeric_limits<double>::infinity()),
       std::numeric_limits<double>::infinity(), std::nullopt, "Infinity"},
      // The kinds without a number: a chart leaves them out, a comparison does not mix them.
      {"Boolean true", W::make<W::Boolean>(true), std::nullopt, std::nullopt, std::nullopt},
      {"StatusCode", W::make<W::StatusCode>(opc::StatusCode{0x80000000u}), std::nullopt, std::nullopt, std::nullopt},
      {"String of digits", W::make<W::String>(std::string("42")), std::nullopt, std::nullopt, std::nullopt},
      {"DateTime", W::make<W::DateTime>(opc::DateTime{1}), std::nullopt, std::nullopt, std::nullopt},
      {"structure array", wire_array(std::vector<WireValue>{W::make<W::Int32>(1)}), std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The checks below do not stop the loop, so the row's name has to be attached to any failure.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wire_number(c.value), c.number);
    EXPECT_EQ(wire_integer(c.value), c.integer);
    EXPECT_EQ(wire_number_text(c.value), c.text);
    // Wrapping a value as a scalar variant must change nothing, including when there is no number.
    EXPECT_EQ(variant_number(VariantValue::scalar(c.value)), c.number);
  }
}

TEST(ValueNumber, SixtyFourBitIntegersStayApartWhereDoublesMeet) {
  // As doubles both a and b are 9007199254740992; as integers they differ by one.
  const W a = W::make<W::Int64>(static_cast<std::int64_t>(two_53));
  const W b = W::make<W::UInt64>(two_53 + 1);
  EXPECT_EQ(wire_number(a), wire_number(b)) << "the doubles are the same";
  EXPECT_NE(wire_integer(a), wire_integer(b));
  // The same integer in two kinds is the same integer, and -1 is not 2^64 - 1.
  EXPECT_EQ(wire_integer(W::make<W::SByte>(std::int8_t{7})), wire_integer(W::make<W::UInt64>(std::uint64_t{7})));
  // A cast to unsigned would give both sides the same 64 bits. The sign flag keeps them apart:
  // {true, 1} against {false, 2^64 - 1}.
  EXPECT_NE(wire_integer(W::make<W::Int64>(std::int64_t{-1})),
            wire_integer(W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max())));
  // NaN stays out of the table above because it is not equal to itself, so EXPECT_EQ would fail
  // even on a correct result.
  const auto nan = wire_number(W::make<W::Double>(std::nan("")));
  ASSERT_TRUE(nan) << "NaN is a number here; a chart drops it itself";
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ValueNumber, AVariantHasANumberOnlyAsANumericScalar) {
  EXPECT_EQ(variant_number(VariantValue::null()), std::nullopt);
  VariantArray numbers;
  numbers.element_type = 6;
  numbers.values = std::vector<WireValue>{W::make<W::Int32>(1), W::make<W::Int32>(2)};
  // Int32 elements would each have a number on their own, but the array as a whole has none; it is
  // not reduced to its first element.
  EXPECT_EQ(variant_number(VariantValue::array(numbers)), std::nullopt);
  EXPECT_EQ(variant_number(VariantValue::scalar(W::make<W::UInt16>(std::uint16_t{3}))), 3.0);
}

}  // namespace
}  // namespace opc
