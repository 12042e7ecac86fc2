// The typed-input parsers and the Variant editor as one table each: values, bytes, type texts,
// IndexRange checks, the EURange warning and every error sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "views/node/variant_editor.hpp"

namespace opc::ui {
namespace {

using K = ScalarKind;
using W = WireValue;

// Each row gives a kind, the typed text and either the value it must yield or the whole error
// sentence. Blanks around a number or Boolean are dropped, the no-break space and the em space
// among them, while a String keeps its blanks as typed.
TEST(OpcNodeEditor, ScalarParsers) {
  struct Case {
    K kind;
    const char* text;
    // An empty optional sends the row to the error branch of the loop. In rows with a value the
    // error text is not looked at.
    std::optional<W> value;
    const char* error;
  };
  // Integers fail in two ways: "1.5" is no whole number, while "128" is one that SByte cannot
  // hold, so it gets the range sentence. A 40-digit UInt64 gets the first sentence, not the range.
  // A leading plus is refused for Int32 but read for Double. At the top of Float, 3.40282356e38 is
  // nearer to the largest float than to the step above it and rounds down to it; 3.4028236e38 lies
  // past the halfway point, about 3.40282357e38, and is refused.
  const Case cases[] = {
      {K::Boolean, "TRUE", W::make<W::Boolean>(true), ""},
      {K::Boolean, "  On ", W::make<W::Boolean>(true), ""},
      {K::Boolean, "1", W::make<W::Boolean>(true), ""},
      {K::Boolean, "off", W::make<W::Boolean>(false), ""},
      {K::Boolean, "yes", std::nullopt, "true or false"},
      {K::Int32, "+5", std::nullopt, "Int32 takes a whole number"},
      {K::Int32, "-", std::nullopt, "Int32 takes a whole number"},
      {K::Int32, "1.5", std::nullopt, "Int32 takes a whole number"},
      {K::Int32, "1 2", std::nullopt, "Int32 takes a whole number"},
      {K::Int32, "\u00a0-42\u2003", W::make<W::Int32>(-42), ""},
      {K::SByte, "128", std::nullopt, "SByte is -128 \u2026 127"},
      {K::SByte, "-128", W::make<W::SByte>(-128), ""},
      {K::UInt16, "65536", std::nullopt, "UInt16 is 0 \u2026 65,535"},
      {K::UInt32, "-1", std::nullopt, "UInt32 is 0 \u2026 4,294,967,295"},
      {K::UInt32, "-0", W::make<W::UInt32>(0u), ""},
      {K::UInt64, "18446744073709551615", W::make<W::UInt64>(18446744073709551615ull), ""},
      {K::UInt64, "1234567890123456789012345678901234567890", std::nullopt, "UInt64 takes a whole number"},
      {K::Int64, "-9223372036854775809", std::nullopt, "Int64 is -9,223,372,036,854,775,808 \u2026 9,223,372,036,854,775,807"},
      // The words the value texts write for the values that are not finite read back.
      {K::Double, "inf", W::make<W::Double>(std::numeric_limits<double>::infinity()), ""},
      {K::Double, "-Infinity", W::make<W::Double>(-std::numeric_limits<double>::infinity()), ""},
      {K::Float, " Infinity ", W::make<W::Float>(std::numeric_limits<float>::infinity()), ""},
      {K::Float, "-inf", W::make<W::Float>(-std::numeric_limits<float>::infinity()), ""},
      {K::Double, "infinit", std::nullopt, "Not a number"},
      {K::Double, "- inf", std::nullopt, "Not a number"},
      {K::Double, "abc", std::nullopt, "Not a number"},
      {K::Double, "+1.5e3", W::make<W::Double>(1500.0), ""},
      {K::Double, "1e400", std::nullopt, "Not a number"},
      {K::Float, "1e39", std::nullopt, "Float tops out at 340282350000000000000000000000000000000"},
      {K::Float, "0.1", W::make<W::Float>(0.1f), ""},
      {K::Float, "3.4028235e38", W::make<W::Float>(std::numeric_limits<float>::max()), ""},
      {K::Float, "-340282350000000000000000000000000000000", W::make<W::Float>(-std::numeric_limits<float>::max()), ""},
      {K::Float, "3.40282356e38", W::make<W::Float>(std::numeric_limits<float>::max()), ""},
      {K::Float, "3.4028236e38", std::nullopt, "Float tops out at 340282350000000000000000000000000000000"},
      {K::String, "  a b ", W::make<W::String>(std::optional<std::string>("  a b ")), ""},
  };
  for (const Case& c : cases) {
    auto got = parse_scalar_input(c.kind, c.text);
    if (c.value) {
      // The assertion must stop the test before *got is read. Its streamed text is evaluated only
      // on failure, so error() is not called on a result that holds a value.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.value) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

// NaN is unequal to itself as a floating-point number, so these texts are checked with std::isnan
// and not by equality as in the table above. Letter case, a sign and a leading blank make no
// difference.
TEST(OpcNodeEditor, NotANumberReadsBack) {
  for (const char* text : {"NaN", "nan", " -NaN"}) {
    auto d = parse_scalar_input(K::Double, text);
    ASSERT_TRUE(d.has_value()) << text << ": " << d.error();
    EXPECT_TRUE(std::isnan(*d->get_if<W::Double>())) << text;
    auto f = parse_scalar_input(K::Float, text);
    ASSERT_TRUE(f.has_value()) << text << ": " << f.error();
    EXPECT_TRUE(std::isnan(*f->get_if<W::Float>())) << text;
  }
}

TEST(OpcNodeEditor, ArrayParser) {
  // Text of blanks only is an error here, not an array of no elements.
  EXPECT_EQ(parse_array_input(K::Int32, "  ").error(), "Enter at least one value, separated by commas");
  // Elements are counted from 0 in the sentence, so the third one, "x", is Element 2.
  EXPECT_EQ(parse_array_input(K::Int32, "1, 2, x").error(), "Element 2: Int32 takes a whole number");
  // A trailing comma opens one more element: "1,2," splits into "1", "2" and "", and the empty one
  // is no Int32.
  EXPECT_EQ(parse_array_input(K::Int32, "1,2,").error(), "Element 2: Int32 takes a whole number");
  // The blanks around an unquoted String element are the separator's, not the element's.
  EXPECT_EQ(parse_array_input(K::String, " a,b ").value(),
            (std::vector<W>{W::make<W::String>(std::optional<std::string>("a")),
                            W::make<W::String>(std::optional<std::string>("b"))}));
  EXPECT_EQ(parse_array_input(K::Int32, "1, 2 ,3").value().size(), 3u);
}

// The edit text of an array and its parse are one round trip; what a user types by hand reads
// as it is meant ("alpha, beta" is alpha and beta; quotes keep blanks), and a quote that does not
// close an element is kept.
TEST(OpcNodeEditor, ArrayEditTextReadsBackAsTheSameElements) {
  // Takes its list by value so that the strings can be moved out of it while the caller's table
  // keeps its own.
  const auto strings = [](std::vector<std::string> texts) {
    std::vector<W> out;
    for (auto& t : texts) out.push_back(W::make<W::String>(std::optional<std::string>(std::move(t))));
    return out;
  };
  // An element is quoted when it is empty, holds a comma or a quote, or has a blank at either end;
  // a blank inside, as in "in side", needs none. A quote inside a quoted element is doubled, so an
  // element that is a single quote becomes four: the outer pair around the doubled one.
  const struct {
    std::vector<std::string> elements;
    const char* text;
  } round_trips[] = {
      {{"alpha", "be,ta", ""}, "alpha,\"be,ta\",\"\""},
      {{"a", "b"}, "a,b"},
      {{" lead", "trail ", "in side"}, "\" lead\",\"trail \",in side"},
      {{"say \"hi\"", "\""}, "\"say \"\"hi\"\"\",\"\"\"\""},
      {{""}, "\"\""},
      {{"\u00d6l, Pumpe"}, "\"\u00d6l, Pumpe\""},
  };
  for (const auto& c : round_trips) {
    VariantArray array;
    // 12 is the OPC UA built-in type id of String, as 6 further down is that of Int32.
    array.element_type = 12;
    array.values = strings(c.elements);
    EXPECT_EQ(array_input_text(array), c.text);
    EXPECT_EQ(parse_array_input(K::String, c.text).value(), *array.values) << c.text;
  }
  // These are checked in the parsing direction only, since the editor would write other text for
  // the same elements. A quote that never closes does not protect its comma, so "open,end" after a
  // single quote still splits in two. With text after the closing quote, as in the row ending in
  // b,c, the quotes belong to the element. A trailing comma adds an empty String, which is a valid
  // element here though it fails for Int32.
  const struct {
    const char* text;
    std::vector<std::string> elements;
  } typed[] = {
      {"alpha, beta", {"alpha", "beta"}},
      {" a, b", {"a", "b"}},
      {" \"x,y\" , z", {"x,y", "z"}},
      {"\" a\", b ", {" a", "b"}},
      {"\"open,end", {"\"open", "end"}},
      {"\"a\"b,c", {"\"a\"b", "c"}},
      {"a,", {"a", ""}},
  };
  for (const auto& c : typed) EXPECT_EQ(parse_array_input(K::String, c.text).value(), strings(c.elements)) << c.text;
  VariantArray numbers;
  numbers.element_type = 6;
  numbers.values = std::vector<W>{W::make<W::Int32>(1), W::make<W::Int32>(-20)};
  // Numbers are joined with a comma and a blank, Strings with a bare comma. The parser drops the
  // blank again, so both forms read back.
  EXPECT_EQ(array_input_text(numbers), "1, -20");
  EXPECT_EQ(parse_array_input(K::Int32, array_input_text(numbers)).value(), *numbers.values);
}

// A single index n comes back as the pair n, n, so callers can treat both forms as inclusive
// bounds. The written form n:m needs n below m, which is why "2:2" is refused although "2" is not.
TEST(OpcNodeEditor, IndexRangeDimension) {
  using R = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(parse_index_range_dimension(" 2 : 4 "), (R{{2, 4}}));
  EXPECT_EQ(parse_index_range_dimension("7"), (R{{7, 7}}));
  // 18446744073709551616 is one more than a 64-bit unsigned number can hold; it must be refused,
  // not wrapped to 0.
  for (const char* bad : {"4:2", "2:2", "-1", "1:", ":3", "a", "", "18446744073709551616", "1:2:3"}) {
    EXPECT_EQ(parse_index_range_dimension(bad), R{}) << bad;
  }
}

TEST(OpcNodeEditor, VariantEditorTable) {
  struct Case {
    // Filled by position in the rows below: EURange, value text, IndexRange text, unit, whether
    // the node takes an array, and the scalar kind.
    VariantEditInput in;
    const char* bytes_text;  // "" when an error is expected
    const char* error;
    const char* warning;
    std::optional<std::string> index_range;
  };
  // Must outlive the table, whose second row keeps a pointer into this string.
  const std::string outside =
      "Outside EURange 0 \u2026 100 %. EURange is the instrument range, not a write limit; the server decides.";
  // The first byte is the type id, with 0x80 added for an array: 0B is Double, and 86 is Int32
  // (06) as an array, followed by a four-byte count. Numbers are little-endian, so 150.0,
  // 0x4062C00000000000, ends in C0 62 40. A value outside EURange still yields its bytes beside
  // the warning, and a Boolean is not held against the range. Bounds are inclusive: 2:4 covers 4 -
  // 2 + 1 = 3 elements, and 0:1,0 covers 2 x 1 = 2.
  const Case cases[] = {
      {{std::nullopt, "1", "", "", false, K::Double}, "Variant 0B 00 00 00 00 00 00 F0 3F Double", "", "", std::nullopt},
      {{std::pair{0.0, 100.0}, "150", "", "%", false, K::Double}, "Variant 0B 00 00 00 00 00 C0 62 40 Double", "",
       outside.c_str(), std::nullopt},
      {{std::pair{0.0, 100.0}, "true", "", "%", false, K::Boolean}, "Variant 01 01 Boolean", "", "", std::nullopt},
      {{std::nullopt, "1,2,3", "", "", true, K::Int32},
       "Variant 86 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 Int32[3]", "", "", std::nullopt},
      {{std::nullopt, "1,2", " 2:3 ", "", true, K::Int32},
       "Variant 86 02 00 00 00 01 00 00 00 02 00 00 00 Int32[2]", "", "", "2:3"},
      {{std::nullopt, "1,2", "2:4", "", true, K::Int32}, "", "IndexRange 2:4 covers 3 elements, 2 given", "", std::nullopt},
      {{std::nullopt, "1,2", "3", "", true, K::Int32}, "", "IndexRange 3 covers 1 element, 2 given", "", std::nullopt},
      {{std::nullopt, "1,2", "4:2", "", true, K::Int32}, "", "IndexRange is n or n:m, with n lower than m", "", std::nullopt},
      {{std::nullopt, "1,2", "0:1,x", "", true, K::Int32}, "", "IndexRange is n or n:m for each dimension", "", std::nullopt},
      {{std::nullopt, "1,2", "0:1,0", "", true, K::Int32},
       "Variant 86 02 00 00 00 01 00 00 00 02 00 00 00 Int32[2]", "", "", "0:1,0"},
      {{std::nullopt, "x", "", "", false, K::Int32}, "", "Int32 takes a whole number", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const VariantEdit e = variant_editor_eval(c.in);
    // Exactly one of error and value is set, whatever the input.
    EXPECT_EQ(e.error.has_value(), !e.value.has_value()) << c.in.value_text;
    // Tests the first character: an empty bytes text marks a row that must fail.
    if (*c.bytes_text) {
      ASSERT_FALSE(e.error) << *e.error;
      EXPECT_EQ(variant_bytes_text(e.bytes, e.type_text), c.bytes_text);
    } else {
      EXPECT_EQ(e.error, c.error);
      // A failed edit carries no bytes, so none can be shown or sent by mistake.
      EXPECT_TRUE(e.bytes.empty());
    }
    // Checked for failing rows too: an error comes without a warning. The range below is reported
    // without its outer blanks and is absent when the field is blank or the edit failed.
    EXPECT_EQ(e.warning.value_or(""), c.warning) << c.in.value_text;
    EXPECT_EQ(e.index_range, c.index_range) << c.in.value_text;
  }
  // Long values show the encoding byte and 24 bytes after it, then how many follow it.
  const VariantEdit big = variant_editor_eval({std::nullopt, "1,2,3,4,5,6,7,8", "", "", true, K::Int32});
  // One encoding byte, four for the count and 8 x 4 for the elements make 37. The "36 bytes" in
  // the text counts everything after the encoding byte, the 24 shown included.
  EXPECT_EQ(big.bytes.size(), 37u);
  EXPECT_EQ(variant_bytes_text(big.bytes, big.type_text),
            "Variant 86 08 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 "
            "\u2026 (36 bytes) Int32[8]");
  // Exactly 24 bytes after the encoding byte are not cut.
  const VariantEdit fits = variant_editor_eval({std::nullopt, "1,2,3,4,5", "", "", true, K::Int32});
  // 1 + 4 + 5 x 4 = 25, which puts exactly 24 bytes after the encoding byte.
  EXPECT_EQ(fits.bytes.size(), 25u);
  EXPECT_EQ(variant_bytes_text(fits.bytes, fits.type_text).find("\u2026"), std::string::npos);
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

// A value's edit text, scalar or array, parses back to the same value for every edited type,
// at the ends of each type's range too, so a field written back as it was filled writes the
// value the node has.
TEST(OpcNodeEditor, EditTextOfEveryTypeReadsBackAsTheSameValue) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  // The Int64 is 2^53 + 1, which a double cannot hold, so a text or parse that passed through
  // double would lose the last 1. The Double 0.1 + 0.2 needs all 17 digits, 0.30000000000000004,
  // to read back as itself.
  const struct {
    K kind;
    W value;
  } cases[] = {
      {K::Boolean, W::make<W::Boolean>(false)},
      {K::SByte, W::make<W::SByte>(-128)},
      {K::Byte, W::make<W::Byte>(255)},
      {K::Int16, W::make<W::Int16>(-32768)},
      {K::UInt16, W::make<W::UInt16>(65535)},
      {K::Int32, W::make<W::Int32>(std::numeric_limits<std::int32_t>::min())},
      {K::UInt32, W::make<W::UInt32>(std::numeric_limits<std::uint32_t>::max())},
      {K::Int64, W::make<W::Int64>((std::int64_t{1} << 53) + 1)},
      {K::UInt64, W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max())},
      {K::Float, W::make<W::Float>(F::max())},
      {K::Float, W::make<W::Float>(-F::max())},
      {K::Float, W::make<W::Float>(F::denorm_min())},
      {K::Float, W::make<W::Float>(0.1f)},
      {K::Float, W::make<W::Float>(-0.0f)},
      {K::Double, W::make<W::Double>(D::max())},
      {K::Double, W::make<W::Double>(D::denorm_min())},
      {K::Double, W::make<W::Double>(0.1 + 0.2)},
      {K::Double, W::make<W::Double>(9007199254740993.0)},
      {K::String, W::make<W::String>(std::optional<std::string>("  \u00d6l, \"x\" "))},
  };
  for (const auto& c : cases) {
    VariantArray array;
    // Relies on ScalarKind's numbers running one below the built-in type ids, so a reordered enum
    // would break this line.
    array.element_type = static_cast<std::uint8_t>(c.kind) + 1;
    // Two elements, so that the separator is written and parsed as well.
    array.values = std::vector<W>{c.value, c.value};
    for (const VariantValue& value : {VariantValue::scalar(c.value), VariantValue::array(array)}) {
      // The flag must follow the value's own shape, since the editor reads the text as a list or
      // as one value by it.
      const bool is_array = value.as_array() != nullptr;
      const std::string text = input_text(value);
      const VariantEdit e = variant_editor_eval({std::nullopt, text, "", "", is_array, c.kind});
      ASSERT_TRUE(e.value) << text << ": " << e.error.value_or("");
      EXPECT_EQ(*e.value, value) << text;
    }
  }
}

}  // namespace
}  // namespace opc::ui
