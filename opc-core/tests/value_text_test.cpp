/*
 * Pins the exact text in which OPC UA values are displayed, comparing results with literal strings
 * so that a change of wording, width or cut-off fails here. It starts with the building blocks for
 * strings, bytes, dates and qualified names, then covers whole values. These come in two styles,
 * and several values are put through both to show where plain_value_text and annotated_value_text
 * part. Integers with a hint and variants, whose text puts the type name in front of the value,
 * come last. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "opc/codec/value_text.hpp"

namespace opc {
namespace {

using W = WireValue;

TEST(ValueText, StringsBytesAndDates) {
  EXPECT_EQ(quoted_string_text(std::string_view(""), "null"), "\"\"");
  // The caller supplies the text for a missing string, while an empty string is still a string and
  // gets its quotes.
  EXPECT_EQ(quoted_string_text(std::nullopt, "null (-1)"), "null (-1)");
  std::string s256(256, 'a');
  EXPECT_EQ(quoted_string_text(std::string_view(s256), "null"), "\"" + s256 + "\"");
  std::string s300(300, 'a');
  // 256 characters pass whole; a longer string keeps the first 256, then gets an ellipsis inside
  // the quotes and its full size after them.
  EXPECT_EQ(quoted_string_text(std::string_view(s300), "null"), "\"" + s256 + "…\" (300 bytes)");
  std::string u257;
  // Each é takes two bytes, so 257 of them give 514: the size in the note counts bytes, not
  // characters.
  for (int i = 0; i < 257; ++i) u257 += "\xc3\xa9";
  auto cut = quoted_string_text(std::string_view(u257), "null");
  EXPECT_TRUE(cut.ends_with("…\" (514 bytes)")) << cut;
  // The bare cut adds the ellipsis but neither quotes nor size.
  EXPECT_EQ(cut_text(s300), s256 + "…");

  std::vector<std::uint8_t> b32(32, 0xAB), b33(33, 0xAB);
  // The left operand ends in substr(0, 0) and so is empty; the expected text is the 32 "AB" pairs
  // the lambda builds.
  EXPECT_EQ(bytes_hex_text(b32), std::string(64, 'A').replace(1, 63, std::string(63, 'B')).substr(0, 0) +
                                     [] { std::string t; for (int i = 0; i < 32; ++i) t += "AB"; return t; }());
  // 32 bytes are the most shown in full; the 33rd brings the ellipsis and the size.
  EXPECT_TRUE(bytes_hex_text(b33).ends_with("AB… (33 bytes)"));
  EXPECT_EQ(bytes_hex_text({}), "");

  // A tick is 100 ns counted from 1601, so 10000 make a millisecond. Zero means no date rather
  // than the first instant, and 9999 ticks are cut down to .000, not rounded up.
  EXPECT_EQ(datetime_text(0), "null (0)");
  EXPECT_EQ(datetime_text(1), "1601-01-01 00:00:00.000Z");
  EXPECT_EQ(datetime_text(9999), "1601-01-01 00:00:00.000Z");
  EXPECT_EQ(datetime_text(-5), "before 1601 (ticks -5)");
  // This tick is midnight at the start of year 10000, the first instant that no longer fits a
  // four-digit year.
  EXPECT_EQ(datetime_text(2650467744000000000), "after 9999 (ticks 2650467744000000000)");
  // 2024-05-01 12:00:00.250 UTC
  EXPECT_EQ(datetime_text(133590384002500000), "2024-05-01 12:00:00.250Z");
}

TEST(ValueText, PlainAndAnnotatedStyles) {
  EXPECT_EQ(qualified_name_text(2, std::nullopt), "2:null");
  // Index 0 is dropped only when the name is null as well; with a name it stays, as in "0:Server".
  EXPECT_EQ(qualified_name_text(0, std::nullopt), "null");
  EXPECT_EQ(qualified_name_text(0, std::string_view("Server")), "0:Server");

  auto lt = W::make<W::LocalizedText>(LocalizedText{"en", "Hi"});
  EXPECT_EQ(plain_value_text(lt), "\"Hi\" (en)");
  // The locale appears in the plain style and only when it is not empty; the annotated style
  // leaves it out.
  EXPECT_EQ(annotated_value_text(lt, hint::None), "\"Hi\"");
  EXPECT_EQ(plain_value_text(W::make<W::LocalizedText>(LocalizedText{"", "Hi"})), "\"Hi\"");
  EXPECT_EQ(plain_value_text(W::make<W::LocalizedText>(LocalizedText{})), "null");

  EXPECT_EQ(plain_value_text(W::make<W::String>(std::nullopt)), "null");
  // The annotated style adds the -1 that stands for a null string's length in the binary encoding.
  EXPECT_EQ(annotated_value_text(W::make<W::String>(std::nullopt), hint::None), "null (-1)");
  EXPECT_EQ(annotated_value_text(W::make<W::ByteString>(ByteString(40, 1)), hint::None), "40 bytes");
  EXPECT_EQ(annotated_value_text(W::make<W::StatusCode>(opc::StatusCode{0x80340000}), hint::None),
            "0x80340000 Bad_NodeIdUnknown");
  EXPECT_EQ(plain_value_text(W::make<W::StatusCode>(opc::StatusCode{0x80340000})), "Bad_NodeIdUnknown");

  // The text names the content as well as it can: a decoded body gives its structure's name, a raw
  // body the name known for its type id, and an unknown type id is written out itself.
  ExtensionObject decoded{NodeId::numeric(0, 631), ExtensionObject::Body::Decoded, std::nullopt, Structure{"ReadRequest", {}}};
  EXPECT_EQ(plain_value_text(W::make<W::ExtensionObject>(decoded)), "ReadRequest");
  ExtensionObject raw{NodeId::numeric(2, 9), ExtensionObject::Body::Binary, ByteString{1}, std::nullopt};
  EXPECT_EQ(plain_value_text(W::make<W::ExtensionObject>(raw)), "ns=2;i=9");
  ExtensionObject known_raw{NodeId::numeric(0, 324), ExtensionObject::Body::Binary, ByteString{1}, std::nullopt};
  EXPECT_EQ(plain_value_text(W::make<W::ExtensionObject>(known_raw)), "UserNameIdentityToken");
  EXPECT_EQ(plain_value_text(W::make<W::ExtensionObject>(ExtensionObject{})), "null");

  EXPECT_EQ(plain_value_text(W::make<W::DataValue>(DataValue{})), "(no value)");
  DataValue dv;
  dv.value = VariantValue::scalar(W::make<W::Double>(21.5));
  EXPECT_EQ(plain_value_text(W::make<W::DataValue>(dv)), "(Double 21.5)");
  EXPECT_EQ(plain_value_text(W::make<W::DiagnosticInfo>(DiagnosticInfo{})), "null");
  DiagnosticInfo di;
  di.symbolic_id = 1;
  EXPECT_EQ(plain_value_text(W::make<W::DiagnosticInfo>(di)), "present");
  // The first three fields print as hex numbers; the eight bytes follow in order, split two and
  // six.
  EXPECT_EQ(plain_value_text(W::make<W::Guid>(Guid{0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}})),
            "72962B91-FA75-4AE6-8D28-B404DC7DAF63");
}

// The integer texts at the ends of each type's range, the status code's fixed eight digits and a
// DateTime whose every part needs its leading zeros.
TEST(ValueText, IntegerLimitsAndFixedWidths) {
  struct Case {
    W value;
    std::string_view text;
  } cases[] = {
      {W::make<W::SByte>(std::int8_t{-128}), "-128"},
      {W::make<W::Byte>(std::uint8_t{255}), "255"},
      {W::make<W::Int16>(std::int16_t{-32768}), "-32768"},
      {W::make<W::UInt16>(std::uint16_t{0}), "0"},
      {W::make<W::Int32>(std::int32_t{-2147483647 - 1}), "-2147483648"},
      {W::make<W::UInt32>(std::uint32_t{4294967295u}), "4294967295"},
      {W::make<W::Int64>(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {W::make<W::UInt64>(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {W::make<W::StatusCode>(StatusCode{0}), "Good"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_value_text(c.value), c.text);
  EXPECT_EQ(annotated_value_text(W::make<W::StatusCode>(StatusCode{0}), hint::None), "0x00000000 Good");
  // Only "0x", the eight digits and the space are compared, so the row does not depend on which
  // name follows.
  EXPECT_EQ(annotated_value_text(W::make<W::StatusCode>(StatusCode{0x00A0}), hint::None).substr(0, 11), "0x000000A0 ");
  EXPECT_EQ(annotated_value_text(W::make<W::ByteString>(ByteString(3, 0)), hint::None), "3 bytes");
  // 1601-02-03 04:05:06.007: 33 days, 4 h 5 min 6.007 s.
  const std::int64_t ticks = ((33LL * 86400 + 4 * 3600 + 5 * 60 + 6) * 1000 + 7) * 10000;
  EXPECT_EQ(datetime_text(ticks), "1601-02-03 04:05:06.007Z");
  EXPECT_EQ(qualified_name_text(65535, std::string_view("x")), "65535:x");
}

TEST(ValueText, HintedIntegers) {
  struct Case {
    std::int64_t v;
    // Signed and unsigned values both arrive as int64_t, and this flag tells which one is meant.
    bool is_unsigned;
    ValueHint hint;
    std::string_view text;
  } cases[] = {
      {2, false, hint::TimestampsToReturn, "2 (Both)"},  {7, false, hint::TimestampsToReturn, "7 (?)"},
      {-1, false, hint::TimestampsToReturn, "-1 (?)"},   {13, true, hint::AttributeId, "13 (Value)"},
      {0, true, hint::AttributeId, "0 (?)"},             {28, true, hint::AttributeId, "28 (?)"},
      {27, true, hint::AttributeId, "27 (AccessLevelEx)"}, {65536, true, hint::BufferSize, "65536 bytes"},
      {0, true, hint::MaxMessageSize, "0 (no limit)"},   {8192, true, hint::MaxMessageSize, "8192 bytes"},
      {0, true, hint::MaxChunkCount, "0 (no limit)"},    {5, true, hint::MaxChunkCount, "5"},
      {128, false, hint::NodeClass, "128 (View)"},       {3, false, hint::MessageSecurityMode, "3 (SignAndEncrypt)"},
      {42, false, hint::None, "42"},
  };
  // The number comes first and its meaning follows in brackets. A value outside the known names
  // gives "(?)", as 0 and 28 do on either side of the attribute ids, and a zero limit reads "no
  // limit".
  for (const auto& c : cases) EXPECT_EQ(hinted_integer_text(c.v, c.is_unsigned, c.hint), c.text);
}

TEST(ValueText, VariantTexts) {
  EXPECT_EQ(wire_variant_text(VariantValue::null()), "null");
  EXPECT_EQ(wire_variant_text(VariantValue::scalar(W::make<W::Int32>(42))), "Int32 42");
  EXPECT_EQ(wire_variant_text(VariantValue::scalar(W::make<W::String>("abc"))), "String \"abc\"");
  EXPECT_EQ(wire_variant_text(VariantValue::scalar(W::make<W::Boolean>(true))), "Boolean true");
  VariantArray matrix{11, std::vector<W>{}, std::vector<std::int32_t>{2, 3}};
  // The array's values are optional; the empty vector given above makes this push_back valid,
  // where nullopt would not.
  for (int i = 1; i <= 6; ++i) matrix.values->push_back(W::make<W::Double>(i));
  EXPECT_EQ(wire_variant_text(VariantValue::array(matrix)), "Double [2x3] 1, 2, 3, 4, 5, 6");
  VariantArray forty{6, std::vector<W>{}, std::nullopt};
  std::string expected = "Int32 [40] ";
  for (int i = 0; i < 40; ++i) {
    forty.values->push_back(W::make<W::Int32>(i));
    // Only the first 32 elements, 0 to 31, are expected in the text, though the bracket still
    // gives the full length of 40.
    if (i < 32) expected += (i ? ", " : "") + std::to_string(i);
  }
  EXPECT_EQ(wire_variant_text(VariantValue::array(forty)), expected + ", …");
  EXPECT_EQ(wire_variant_text(VariantValue::array(VariantArray{6, std::vector<W>{}, std::nullopt})), "Int32 [0]");
  // An array without values is null and has no bracket, unlike an empty one, which shows [0].
  EXPECT_EQ(wire_variant_text(VariantValue::array(VariantArray{6, std::nullopt, std::nullopt})), "Int32 null");
}

}  // namespace
}  // namespace opc
