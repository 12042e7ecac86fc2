/*
 * Checks how register words become values and text, and how numbers and strings become words
 * again. On the reading side, decode_register_value gives the raw value and register_value_text
 * the scaled text with a typed value beside it. On the writing side, encode_register_value takes
 * doubles, encode_register_integer whole numbers and encode_register_text strings, each returning
 * words or an error. Many tests are tables whose rows pair a register made by the reg helper with
 * the expected result, so a new case is usually a new row. The tests share no mutable state and
 * can run in any order.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

#include "mb/value.hpp"

using namespace mb;

namespace {

// Builds a register from only what a case cares about; left alone, it has the default scale,
// big-endian ABCD order and no offset.
MapRegister reg(DataType type, Scale scale = {}, WordOrder order = WordOrder::ABCD, double offset = 0) {
  MapRegister r;
  r.name = "r";
  r.type = type;
  r.scale = scale;
  r.order = order;
  r.offset = offset;
  return r;
}

// A pointer to the factory function, kept short so the tables stay readable. It works only while
// DataType::of has a single overload, since auto could not choose between several.
constexpr auto t = DataType::of;
using K = DataTypeKind;

std::string text_of(const MapRegister& r, std::vector<std::uint16_t> words) { return register_value_text(r, words).text; }

}  // namespace

TEST(WordOrders, Float32TwentyOneAndAHalf) {
  struct Case {
    WordOrder order;
    std::vector<std::uint16_t> words;
  };
  // 21.5 as a float32 is 0x41AC0000, so ABCD stands for the bytes 41 AC 00 00. CDAB swaps the two
  // words, BADC swaps the bytes within each word, and DCBA does both.
  const Case cases[] = {{WordOrder::ABCD, {0x41AC, 0x0000}},
                        {WordOrder::CDAB, {0x0000, 0x41AC}},
                        {WordOrder::BADC, {0xAC41, 0x0000}},
                        {WordOrder::DCBA, {0x0000, 0xAC41}}};
  for (const auto& c : cases) {
    const auto r = reg(t(K::F32), {}, c.order);
    // Each order is tried in both directions, so an encoder and a decoder that share a mistake
    // still fail against the fixed words.
    EXPECT_EQ(*encode_register_value(r, 21.5), c.words) << word_order_text(c.order);
    const auto text = register_value_text(r, c.words);
    EXPECT_EQ(text.text, "21.5") << word_order_text(c.order);
    EXPECT_EQ(text.value.kind, TypedValue::Kind::Number);
    EXPECT_EQ(text.value.scaled, 21.5);
  }
}

TEST(Decode, TypesAndOrders) {
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0001, 0x0000}, t(K::U32), WordOrder::ABCD),
            DecodedValue::unsigned_value(65536));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0001, 0x0000}, t(K::U32), WordOrder::CDAB),
            DecodedValue::unsigned_value(1));
  // Too few words are not an error: the missing low word counts as zero, and 0x0001 alone reads as
  // 65536.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0001}, t(K::U32), WordOrder::ABCD),
            DecodedValue::unsigned_value(65536));
  // With four words, CDAB reverses the order of all of them rather than swapping them in pairs.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0102, 0x0304, 0x0506, 0x0708}, t(K::U64), WordOrder::CDAB),
            DecodedValue::unsigned_value(0x0708050603040102ULL));
  // DCBA reverses the words and also the bytes in each, which amounts to reading all eight bytes
  // backwards.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0102, 0x0304, 0x0506, 0x0708}, t(K::U64), WordOrder::DCBA),
            DecodedValue::unsigned_value(0x0807060504030201ULL));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0xFFFE}, t(K::I16), WordOrder::ABCD), DecodedValue::signed_value(-2));
  // Byte order matters for a single register too: 0xFEFF with its bytes swapped is 0xFFFE, or -2.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0xFEFF}, t(K::I16), WordOrder::BADC), DecodedValue::signed_value(-2));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0xFFFF, 0xFFFE}, t(K::I32), WordOrder::ABCD),
            DecodedValue::signed_value(-2));
  // Any nonzero word is true and decodes to 1, not to the word itself.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0100}, t(K::Bool), WordOrder::ABCD), DecodedValue::unsigned_value(1));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x1234}, t(K::Bcd16), WordOrder::ABCD), DecodedValue::unsigned_value(1234));
  // A and B are not decimal digits, so the word is kept as hex text instead of yielding a wrong
  // number.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x12AB}, t(K::Bcd16), WordOrder::ABCD), DecodedValue::text_value("0x12AB"));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x0005}, t(K::Bits), WordOrder::ABCD).to_text(), "0b0000000000000101");
  // An enum word is read as unsigned, so 0xFFFF is 65535 and not -1, even though it is held as a
  // signed value.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0xFFFF}, t(K::Enum), WordOrder::ABCD), DecodedValue::signed_value(65535));

  // Three characters in two words; the fourth byte lies beyond the text's length.
  const std::vector<std::uint16_t> abc{0x4142, 0x4300};
  EXPECT_EQ(decode_register_value(abc, DataType::ascii(3), WordOrder::ABCD), DecodedValue::text_value("ABC"));
  // The swapped bytes are 42 41 00 43. The first three are B, A and a zero, the zero at the end is
  // trimmed, and the C falls outside the length.
  EXPECT_EQ(decode_register_value(abc, DataType::ascii(3), WordOrder::BADC), DecodedValue::text_value("BA"));
  // A zero inside the text is kept, while the space at the end is trimmed. The expected string is
  // given its length of 3, since a plain literal would end at the zero.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x4100, 0x4220}, DataType::ascii(4), WordOrder::ABCD),
            DecodedValue::text_value(std::string("A\0B", 3)));
  // A byte that is not printable ASCII is shown as a dot.
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x41FF}, DataType::ascii(2), WordOrder::ABCD), DecodedValue::text_value("A."));
  EXPECT_EQ(decode_register_value(std::vector<std::uint16_t>{0x4141}, DataType::ascii(0), WordOrder::ABCD), DecodedValue::text_value(""));
}

TEST(Text, ScaleOffsetAndKinds) {
  struct Case {
    MapRegister r;
    std::vector<std::uint16_t> words;
    std::string_view text;
  };
  // Bit 0 has a name and bit 1 an empty one; bits beyond the list have none. A set bit without a
  // name is shown by its number.
  MapRegister bits_named = with_bits(reg(t(K::Bits)), {"heater", ""});
  MapRegister labelled = with_enum(reg(t(K::Enum)), {{0, "off"}, {1, "on"}});
  // Numbers are rounded to the decimals of the scale, not of the offset: raw 3 plus 0.5 is 3.5,
  // shown as 4. At factor 0.00001 the raw 1234 is 0.01234, cut to four decimals as 0.0123. A time
  // of day ignores the scale and does not wrap at midnight, so 1500 minutes is 25:00. Word 0x0005
  // sets bits 0 and 2, giving heater and bit 2. An unscaled uint64 keeps all its digits, even
  // above the signed range.
  const Case cases[] = {
      {reg(t(K::U16), Scale::mul(0.1)), {215}, "21.5"},
      {reg(t(K::U16), Scale::div(100)), {1234}, "12.34"},
      {reg(t(K::U16), Scale::mul(0.00001)), {1234}, "0.0123"},
      {reg(t(K::I16)), {0xFFFE}, "-2"},
      {reg(t(K::I16), Scale::mul(10)), {3}, "30"},
      {reg(t(K::I16), {}, WordOrder::ABCD, 0.5), {3}, "4"},
      {reg(t(K::I16), Scale::mul(0.01)), {0xFFFF}, "-0.01"},
      {reg(t(K::F32)), {0x3DCC, 0xCCCD}, "0.1"},
      {reg(t(K::F64), Scale::mul(10)), {0x4000, 0, 0, 0}, "20.0"},
      {reg(t(K::F64), Scale::mul(0.01)), {0x4000, 0, 0, 0}, "0.02"},
      {reg(t(K::F64)), {0x3FB9, 0x9999, 0x9999, 0x999A}, "0.1"},
      {reg(t(K::F32)), {0x7FC0, 0}, "NaN"},
      {reg(t(K::Bcd16)), {0x1234}, "1234"},
      {reg(t(K::Bcd16), Scale::mul(0.1)), {0x1234}, "123.4"},
      {reg(t(K::Bcd16)), {0x12AB}, "0x12AB"},
      {reg(t(K::TimeOfDay)), {510}, "08:30"},
      {reg(t(K::TimeOfDay)), {1500}, "25:00"},
      {reg(t(K::TimeOfDay), Scale::mul(2)), {5}, "00:05"},
      {bits_named, {0x0005}, "heater, bit 2"},
      {reg(t(K::Bits)), {0x0005}, "0000000000000101"},
      {bits_named, {0}, "none"},
      {labelled, {1}, "on"},
      {labelled, {3}, "unknown (3)"},
      {reg(t(K::Bool)), {2}, "ON"},
      {reg(t(K::Bool)), {0}, "OFF"},
      {reg(DataType::ascii(3)), {0x4142, 0x4300}, "ABC"},
      {reg(t(K::U64)), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "18446744073709551615"},
      {reg(t(K::U64)), {0x8000, 0, 0, 1}, "9223372036854775809"},
      {reg(t(K::U64), Scale::mul(0.5)), {0x8000, 0, 0, 0}, "4611686018427387904"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.r, c.words), c.text) << c.r.type.text() << " " << c.r.scale.text();
  }
  // The typed value's kind tells which member to read: an unscaled integer is in i, a scaled one
  // in scaled.
  const auto plain = register_value_text(reg(t(K::I16)), std::vector<std::uint16_t>{0xFFFE});
  EXPECT_EQ(plain.value.kind, TypedValue::Kind::Integer);
  EXPECT_EQ(plain.value.i, -2);
  const auto scaled = register_value_text(reg(t(K::U16), Scale::mul(0.1)), std::vector<std::uint16_t>{215});
  EXPECT_EQ(scaled.value.kind, TypedValue::Kind::Number);
  EXPECT_DOUBLE_EQ(scaled.value.scaled, 21.5);
  const auto bad_bcd = register_value_text(reg(t(K::Bcd16)), std::vector<std::uint16_t>{0x12AB});
  EXPECT_EQ(bad_bcd.value.kind, TypedValue::Kind::Text);
  // A code without a label still keeps its number, although the text says unknown.
  EXPECT_EQ(register_value_text(labelled, std::vector<std::uint16_t>{3}).value.i, 3);
}

TEST(TypedNumber, EveryKindThroughRegisterText) {
  // What a register's value counts as wherever a number is needed: the range checks of a block
  // write and of the simulator, the chart's reference line, the device banner and the unit scan.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  MapRegister named_bits = reg(t(K::Bits));
  named_bits = with_bits(named_bits, {"run", "heater"});
  const MapRegister labelled = with_enum(reg(t(K::Enum)), {{1, "on"}});
  struct Case {
    const char* what;
    MapRegister r;
    std::vector<std::uint16_t> words;
    TypedValue::Kind kind;
    // Empty when the value has no number at all, which is the case for text.
    std::optional<double> number;
  };
  // Scaling or an offset turns an integer into a Number: -2 with offset -40 is -42.0. A uint64 too
  // large for a signed 64-bit integer becomes a Number as well, and its expected literal rounds to
  // 2 to the power 64 as a double. Bits, enum and time of day give their raw word, while bool
  // gives 1 or 0 whatever the nonzero word was. A bcd16 with an invalid digit is text, so it has
  // no number.
  const Case cases[] = {
      {"bool on", reg(t(K::Bool)), {2}, TypedValue::Kind::Bool, 1.0},
      {"bool off", reg(t(K::Bool)), {0}, TypedValue::Kind::Bool, 0.0},
      {"int16 negative", reg(t(K::I16)), {0xFFFE}, TypedValue::Kind::Integer, -2.0},
      {"uint16 top", reg(t(K::U16)), {0xFFFF}, TypedValue::Kind::Integer, 65535.0},
      {"int32 negative", reg(t(K::I32)), {0xFFFF, 0xFFFE}, TypedValue::Kind::Integer, -2.0},
      {"uint32 top", reg(t(K::U32)), {0xFFFF, 0xFFFF}, TypedValue::Kind::Integer, 4294967295.0},
      {"int64 lowest", reg(t(K::I64)), {0x8000, 0, 0, 0}, TypedValue::Kind::Integer, -9223372036854775808.0},
      {"uint64 past int64", reg(t(K::U64)), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, TypedValue::Kind::Number,
       18446744073709551615.0},
      {"uint16 scaled", reg(t(K::U16), Scale::mul(0.1)), {215}, TypedValue::Kind::Number, 21.5},
      {"int16 offset", reg(t(K::I16), {}, WordOrder::ABCD, -40), {0xFFFE}, TypedValue::Kind::Number, -42.0},
      {"bcd16", reg(t(K::Bcd16)), {0x1234}, TypedValue::Kind::Integer, 1234.0},
      {"bcd16 invalid digit", reg(t(K::Bcd16)), {0x12AB}, TypedValue::Kind::Text, std::nullopt},
      {"float32", reg(t(K::F32)), {0x41AC, 0x0000}, TypedValue::Kind::Number, 21.5},
      {"float32 infinity", reg(t(K::F32)), {0x7F80, 0x0000}, TypedValue::Kind::Number, inf},
      {"float32 minus infinity", reg(t(K::F32)), {0xFF80, 0x0000}, TypedValue::Kind::Number, -inf},
      {"float32 NaN", reg(t(K::F32)), {0x7FC0, 0x0000}, TypedValue::Kind::Number, nan},
      {"float64", reg(t(K::F64)), {0xC035, 0x8000, 0, 0}, TypedValue::Kind::Number, -21.5},
      {"bits", named_bits, {0x0005}, TypedValue::Kind::Bits, 5.0},
      {"enum labelled", labelled, {1}, TypedValue::Kind::Enum, 1.0},
      {"enum unlabelled", labelled, {3}, TypedValue::Kind::Enum, 3.0},
      {"time of day", reg(t(K::TimeOfDay)), {510}, TypedValue::Kind::TimeOfDay, 510.0},
      {"ascii", reg(DataType::ascii(3)), {0x4142, 0x4300}, TypedValue::Kind::Text, std::nullopt},
  };
  for (const auto& c : cases) {
    const TypedValue v = register_value_text(c.r, c.words).value;
    EXPECT_EQ(v.kind, c.kind) << c.what;
    const auto got = v.number();
    // Must stop the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(got.has_value(), c.number.has_value()) << c.what;
    if (!got) continue;
    // NaN does not compare equal to itself, so it needs a check of its own.
    if (std::isnan(*c.number)) {
      EXPECT_TRUE(std::isnan(*got)) << c.what;
    } else {
      EXPECT_EQ(*got, *c.number) << c.what;
    }
  }
}

TEST(Text, Decimals) {
  // The rows fit the negative base-10 logarithm of the factor's size, rounded to the nearest
  // integer and held between 0 and 4. For 0.25 that is 0.60, so one decimal; for 0.5 it is 0.30,
  // so none. The sign is ignored, and zero and infinity give no decimals.
  const std::pair<double, int> rule[] = {{1, 0},    {10, 0},   {0.1, 1},    {0.01, 2},  {0.001, 3}, {0.0001, 4},
                                         {1e-5, 4}, {0.5, 0},  {0.05, 1},   {-0.1, 1},  {0, 0},     {INFINITY, 0},
                                         {0.25, 1}, {0.3, 1}};
  for (const auto& [f, d] : rule) EXPECT_EQ(scale_decimals(f), d) << f;
  // A register's decimals: its scale's, except a float at factor exactly 1, which shows one.
  struct Case {
    DataTypeKind type;
    Scale scale;
    unsigned decimals;
  };
  // A divisor counts as its inverse, so dividing by 100 gives two decimals just as multiplying by
  // 0.01 does. A float multiplied by 10 gets none, because the one-decimal exception holds at
  // factor 1 only.
  const Case registers[] = {
      {DataTypeKind::F32, Scale::mul(1), 1},    {DataTypeKind::F64, Scale::div(1), 1},   {DataTypeKind::I16, Scale::mul(1), 0},
      {DataTypeKind::F32, Scale::mul(0.01), 2}, {DataTypeKind::F32, Scale::mul(10), 0},  {DataTypeKind::U16, Scale::mul(0.1), 1},
      {DataTypeKind::I16, Scale::div(100), 2},  {DataTypeKind::U32, Scale::mul(0.5), 0}, {DataTypeKind::F64, Scale::mul(0.00001), 4},
  };
  for (const Case& c : registers) {
    MapRegister r;
    r.type = DataType::of(c.type);
    r.scale = c.scale;
    EXPECT_EQ(value_decimals(r), c.decimals) << r.type.text() << " " << r.scale.text();
  }
  // A negative number that rounds to zero loses its sign, so no cell reads -0.00; -0.006 rounds to
  // -0.01 and keeps it.
  EXPECT_EQ(format_decimals(-0.004, 2), "0.00");
  EXPECT_EQ(format_decimals(-0.006, 2), "-0.01");
  EXPECT_EQ(format_decimals(-0.4, 0), "0");
  EXPECT_EQ(format_decimals(12.345, 1), "12.3");
  EXPECT_EQ(format_decimals(3, 0), "3");
}

TEST(Encode, ValuesAndErrors) {
  struct Case {
    MapRegister r;
    double x;
    std::vector<std::uint16_t> words;
  };
  // Encoding undoes the display: subtract the offset, divide by the factor, round. 15 with offset
  // 10 gives 5, and 21.5 at factor 0.1 gives 215, or 0x00D7. Halves round away from zero, so 2.5
  // becomes 3 and -2.5 becomes -3. Bool and time of day ignore the scale, which is why a bool with
  // factor 0 can still be written. The uint64 row ends in a zero byte so that the number fits a
  // double's 53 significant bits exactly.
  const Case ok[] = {
      {reg(t(K::I16)), -2, {0xFFFE}},
      {reg(t(K::U16), Scale::mul(0.1)), 21.5, {0x00D7}},
      {reg(t(K::U16), Scale::div(100)), 12.34, {1234}},
      {reg(t(K::U16), {}, WordOrder::ABCD, 10), 15, {5}},
      {reg(t(K::F32), {}, WordOrder::CDAB), 21.5, {0x0000, 0x41AC}},
      {reg(t(K::Bcd16)), 1234, {0x1234}},
      {reg(t(K::Enum)), -1, {0xFFFF}},
      {reg(t(K::Bool)), 5, {1}},
      {reg(t(K::Bool), Scale::mul(0)), 0, {0}},
      {reg(t(K::U32)), 65536, {0x0001, 0x0000}},
      {reg(t(K::U32), {}, WordOrder::CDAB), 65536, {0x0000, 0x0001}},
      {reg(t(K::I32), {}, WordOrder::DCBA), -2, {0xFEFF, 0xFFFF}},
      {reg(t(K::U64), {}, WordOrder::CDAB), static_cast<double>(0x0708050603040100ULL), {0x0100, 0x0304, 0x0506, 0x0708}},
      {reg(t(K::U16)), 2.5, {3}},
      {reg(t(K::I16)), -2.5, {0xFFFD}},
      {reg(t(K::TimeOfDay), Scale::mul(10)), 510, {510}},
  };
  for (const auto& c : ok) {
    const auto words = encode_register_value(c.r, c.x);
    // Stops here on an error, since the words are dereferenced next.
    ASSERT_TRUE(words.has_value()) << c.r.type.text() << " " << c.x << ": " << words.error().text();
    EXPECT_EQ(*words, c.words) << c.r.type.text() << " " << c.x;
  }
  struct Bad {
    MapRegister r;
    double x;
    std::string_view text;
  };
  // The range applies to the raw value after unscaling, and the message quotes that value. The
  // 64-bit rows sit one past the limit, at 2 to the power 64 and 2 to the power 63, both exact as
  // doubles. A factor of 0 makes the division infinite, or NaN for 0 divided by 0, so it is
  // reported as not finite. An enum accepts both the signed and the unsigned reading of a word,
  // hence -32768 to 65535.
  const Bad bad[] = {
      {reg(t(K::U16)), 70000, "raw value 70000 outside 0..=65535 for uint16"},
      {reg(t(K::Bcd16)), 10000, "raw value 10000 outside 0..=9999 for bcd16"},
      {reg(t(K::U64)), 18446744073709551616.0,
       "raw value 18446744073709551616 outside 0..=18446744073709551615 for uint64"},
      {reg(t(K::U64)), -1, "raw value -1 outside 0..=18446744073709551615 for uint64"},
      {reg(t(K::I64)), 9223372036854775808.0,
       "raw value 9223372036854775808 outside -9223372036854775808..=9223372036854775807 for int64"},
      {reg(t(K::I16)), -32769, "raw value -32769 outside -32768..=32767 for int16"},
      {reg(t(K::Enum)), 65536, "raw value 65536 outside -32768..=65535 for enum"},
      {reg(t(K::U16)), std::nan(""), "value is not a finite number"},
      {reg(t(K::U16)), INFINITY, "value is not a finite number"},
      {reg(t(K::U16), Scale::mul(0)), 1, "value is not a finite number"},
      {reg(t(K::F32), Scale::mul(0)), 0, "value is not a finite number"},
      {reg(DataType::ascii(8)), 1, "ascii:8 is not written as a number"},
      {reg(t(K::F32)), 1e39, "raw value 1000000000000000000000000000000000000000 outside "
                             "-340282346638528860000000000000000000000..=340282346638528860000000000000000000000 for float32"},
  };
  for (const auto& b : bad) {
    const auto words = encode_register_value(b.r, b.x);
    ASSERT_FALSE(words.has_value()) << b.text;
    EXPECT_EQ(words.error().text(), b.text);
  }
}

// Integers written exactly: the range is the type's own, compared as integers; a scaled
// register goes the way of any number.
TEST(Encode, IntegersExactly) {
  struct Case {
    MapRegister r;
    // Sign and magnitude are passed apart because no single 64-bit type holds both the lowest
    // int64 and the highest uint64.
    bool negative;
    std::uint64_t magnitude;
    std::vector<std::uint16_t> words;  // empty: refused with `error`
    std::string_view error;
  };
  // 9007199254740993 is 2 to the power 53 plus 1, the first whole number a double cannot hold, so
  // a detour through double would lose its last bit. A negative zero is plain zero and is accepted
  // even for uint64. The int64 limits differ by sign: magnitude 9223372036854775808 fits only when
  // negative. The scaled row shows the ordinary path, where 25 at factor 0.1 becomes 250.
  const Case cases[] = {
      {reg(t(K::U64)), false, 18446744073709551615ULL, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, ""},
      {reg(t(K::U64)), false, 9007199254740993ULL, {0x0020, 0, 0, 0x0001}, ""},
      {reg(t(K::U64), {}, WordOrder::DCBA), false, 0x0102030405060708ULL, {0x0807, 0x0605, 0x0403, 0x0201}, ""},
      {reg(t(K::I64)), true, 9223372036854775808ULL, {0x8000, 0, 0, 0}, ""},
      {reg(t(K::I64)), true, 9223372036854775809ULL, {},
       "raw value -9223372036854775809 outside -9223372036854775808..=9223372036854775807 for int64"},
      {reg(t(K::I64)), false, 9223372036854775808ULL, {},
       "raw value 9223372036854775808 outside -9223372036854775808..=9223372036854775807 for int64"},
      {reg(t(K::U64)), true, 1, {}, "raw value -1 outside 0..=18446744073709551615 for uint64"},
      {reg(t(K::U64)), true, 0, {0, 0, 0, 0}, ""},
      {reg(t(K::I16)), true, 32768, {0x8000}, ""},
      {reg(t(K::U16)), false, 65536, {}, "raw value 65536 outside 0..=65535 for uint16"},
      {reg(t(K::U32)), false, 4294967295ULL, {0xFFFF, 0xFFFF}, ""},
      {reg(t(K::I16), Scale::mul(0.1)), false, 25, {250}, ""},
  };
  for (const auto& c : cases) {
    const auto words = encode_register_integer(c.r, c.negative, c.magnitude);
    if (c.words.empty()) {
      ASSERT_FALSE(words.has_value()) << c.magnitude;
      EXPECT_EQ(words.error().text(), c.error);
    } else {
      ASSERT_TRUE(words.has_value()) << c.magnitude << ": " << words.error().text();
      EXPECT_EQ(*words, c.words) << c.magnitude;
    }
  }
  // Exactness needs a plain integer type with neither scale nor offset. Each line below breaks one
  // of these conditions; bcd16 is turned down even though it holds whole numbers.
  EXPECT_TRUE(takes_exact_integers(reg(t(K::U64))));
  EXPECT_FALSE(takes_exact_integers(reg(t(K::U64), Scale::mul(10))));
  EXPECT_FALSE(takes_exact_integers(reg(t(K::U64), {}, WordOrder::ABCD, 1)));
  EXPECT_FALSE(takes_exact_integers(reg(t(K::Bcd16))));
  EXPECT_FALSE(takes_exact_integers(reg(t(K::F64))));
}

TEST(Encode, Texts) {
  const MapRegister text = reg(DataType::ascii(5));
  // Five characters take three words, and a shorter text fills the rest with zeros, so nothing of
  // an earlier, longer text would remain.
  EXPECT_EQ(encode_register_text(text, "AB"), (std::vector<std::uint16_t>{0x4142, 0, 0}));
  EXPECT_EQ(encode_register_text(text, "ABCDE"), (std::vector<std::uint16_t>{0x4142, 0x4344, 0x4500}));
  // Only the bytes within each word are swapped; the words keep their order.
  EXPECT_EQ(encode_register_text(reg(DataType::ascii(4), {}, WordOrder::BADC), "ABCD"),
            (std::vector<std::uint16_t>{0x4241, 0x4443}));
  // A text that is too long is refused rather than cut short.
  EXPECT_EQ(encode_register_text(text, "ABCDEF").error().text(), "text longer than 5 characters or not ASCII");
  // A tab is refused with the same message, although it belongs to ASCII: control characters are
  // not accepted.
  EXPECT_EQ(encode_register_text(text, "A\tB").error().text(), "text longer than 5 characters or not ASCII");
  EXPECT_EQ(encode_register_text(reg(t(K::U16)), "A").error().text(), "uint16 is not written as a number");
  // What is written reads back as the text.
  const auto words = encode_register_text(text, "P-01");
  ASSERT_TRUE(words);
  // The zero that pads the fifth character is trimmed on reading, so the shorter text comes back
  // unchanged.
  EXPECT_EQ(decode_register_value(*words, text.type, text.order).text, "P-01");
}

// Encodes each number, reads the words back and expects the same number, over several types,
// scales and all four word orders except the plain one combined with a float.
TEST(Encode, RoundTripsThroughText) {
  const MapRegister regs[] = {reg(t(K::I16), Scale::mul(0.1)), reg(t(K::U32), Scale::div(10), WordOrder::CDAB),
                              reg(t(K::I64), {}, WordOrder::DCBA), reg(t(K::F64), {}, WordOrder::BADC),
                              reg(t(K::Bcd16))};
  for (const auto& r : regs) {
    for (double x : {0.0, 1.0, 12.3, 999.9}) {
      const auto words = encode_register_value(r, x);
      ASSERT_TRUE(words.has_value());
      const auto back = register_value_text(r, *words);
      // Unscaled int64 and bcd16 come back as integers in i, the other registers as doubles in
      // scaled.
      const double v = back.value.kind == TypedValue::Kind::Integer ? static_cast<double>(back.value.i) : back.value.scaled;
      // The two unscaled whole-number types can return only the rounded input: 12.3 comes back as
      // 12 and 999.9 as 1000. The others keep the one decimal, within a tolerance for the rounding
      // error of the scaling.
      EXPECT_NEAR(v, r.type.kind == K::Bcd16 || r.type.kind == K::I64 ? std::round(x) : x, 1e-9) << r.type.text();
    }
  }
  MapRegister coil;
  coil.kind = RegisterKind::Coil;
  coil.type = t(K::F64);
  // A coil is one wide whatever its type says, so the float64 set here does not count.
  EXPECT_EQ(register_width(coil), 1);
  EXPECT_EQ(register_width(reg(t(K::F64))), 4);
  // Two characters go in a word, rounded up: five need three. A text of length zero still takes
  // one register, so no register has a width of 0 here.
  EXPECT_EQ(register_width(reg(DataType::ascii(5))), 3);
  EXPECT_EQ(register_width(reg(DataType::ascii(0))), 1);
}
