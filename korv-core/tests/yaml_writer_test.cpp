// Plain or quoted scalars, numbers, and the writer's texts read back by the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korv/yaml/number.hpp"
#include "korv/yaml/reader.hpp"
#include "korv/yaml/writer.hpp"

namespace {

// Leaves out the flow argument, so the results are those for a value in block context.
std::string written(std::string_view text) {
  std::string out;
  korv::yaml::write_yaml_scalar(out, text);
  return out;
}

// A text stays plain only where it can't be taken for something else. Numbers, dates, null and
// yes/no words are quoted in any case they are listed in, but "3rd floor" is plain. The colon
// matters by its place: "a:b" is plain, "a:" and "a: b" are not. The writer is stricter than the
// reader needs: "a#b" is quoted although the reader keeps such a # as text.
TEST(YamlWriter, PlainOrQuoted) {
  struct Case {
    // A std::string, since one input holds a NUL that a C string would end at.
    std::string in;
    std::string out;
  } cases[] = {
      {"Plant floor", "Plant floor"},
      {"3rd floor", "3rd floor"},
      {"cr1.temp", "cr1.temp"},
      {"/path/x", "/path/x"},
      {"_x", "_x"},
      {"K\xC3\xBChlraum", "K\xC3\xBChlraum"},
      {"Plant, north", "Plant, north"},
      {"a:b", "a:b"},
      {"$.speed", "\"$.speed\""},
      {"\xC2\xB0" "C", "\"\xC2\xB0" "C\""},
      {"", "\"\""},
      {"a ", "\"a \""},
      {"a:", "\"a:\""},
      {"a: b", "\"a: b\""},
      {"a  b", "\"a  b\""},
      {"a#b", "\"a#b\""},
      {"Yes", "\"Yes\""},
      {"NULL", "\"NULL\""},
      {"n", "\"n\""},
      {"1.5", "\"1.5\""},
      {"12", "\"12\""},
      {"1e5", "\"1e5\""},
      {"Infinity", "\"Infinity\""},
      {"1a2b", "\"1a2b\""},
      {"0x1F", "\"0x1F\""},
      {"2021-01-01", "\"2021-01-01\""},
      {"10:30", "\"10:30\""},
      {"1_000", "\"1_000\""},
      {"a\tb", "\"a\\tb\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {std::string("\0\n\r\x1B\x7F", 5), "\"\\0\\n\\r\\u001B\\u007F\""},
      {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF", "\"\\u0085\\u2028\\u2029\\uFEFF\""},
      // Noncharacters that YAML readers refuse raw.
      {"a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "\"a\\uFFFE\\uFFFFb\""},
      // YAML 1.1 timestamps, which such readers turn into dates.
      {"2001-12-14 21:59:43", "\"2001-12-14 21:59:43\""},
      {"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
      {"2001-12-14T21:59:43Z", "\"2001-12-14T21:59:43Z\""},
      {"2001-12-14 21:59:43.10 -5", "\"2001-12-14 21:59:43.10 -5\""},
      {"2001-1-4  1:59:43.", "\"2001-1-4  1:59:43.\""},
      {"2001-1-4 1:59:43.", "\"2001-1-4 1:59:43.\""},
      {"2002-12-14 Z", "2002-12-14 Z"},
      {"2001-12-14 21:59", "2001-12-14 21:59"},
      {"2001-12-14 21:59:43 start", "2001-12-14 21:59:43 start"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.in), c.out) << c.in;

  // In a flow collection a comma ends a plain item, so the text that stays plain in the table
  // above must be quoted here.
  std::string flow;
  korv::yaml::write_yaml_scalar(flow, "Plant, north", true);
  EXPECT_EQ(flow, "\"Plant, north\"");
}

// Writes each text as a block value and as a flow item and expects the same bytes back, including
// bytes that are not valid UTF-8 and a trailing NUL.
TEST(YamlWriter, EveryTextReadsBack) {
  const std::string texts[] = {"a: b", "#x", "'q'", "\"", "  lead", "tab\there", "x # y", "null", "~",
                               "-", "- a", "[a]", "{a}", "\xEF\xBB\xBF" "bom", "\\", "\xC2\xA0", "a,b",
                               std::string("nul\0", 4), "\xFF\xFE bad", "\xEF\xBF\xBE\xEF\xBF\xBF",
                               "2001-12-14 21:59:43"};
  for (const auto& t : texts) {
    for (bool flow : {false, true}) {
      std::string doc = flow ? "v: [" : "v: ";
      korv::yaml::write_yaml_scalar(doc, t, flow);
      if (flow) doc += "]";
      auto r = korv::yaml::parse_yaml_document(doc);
      ASSERT_TRUE(r) << doc << ": " << r.error().text;
      const auto* v = r->find("v");
      // The flow form wraps the text in a list of one, so the item is taken out before the shared
      // checks. A comma left unquoted would split "a,b" and leave only "a" here.
      if (flow) v = &v->items.at(0);
      // Catches "null" and "~" written without quotes, which would read back as Null.
      EXPECT_TRUE(v->is_scalar()) << doc;
      EXPECT_EQ(v->text, t) << doc;
    }
  }
}

// Digits may be missing on one side of the point but not on both, and an exponent needs at least
// one digit. The words for infinity and NaN take a sign and any case; spaces, underscores and hex
// are refused.
TEST(YamlNumbers, Grammar) {
  for (const char* yes : {"0", "12", "+1", "-1", ".5", "5.", "1.5e3", "1E-3", "-.5e+2", "inf", "-Infinity",
                          "NaN", "+nan"}) {
    EXPECT_TRUE(korv::yaml::is_float_text(yes)) << yes;
  }
  for (const char* no : {"", ".", "+", "e5", "1e", "1e+", "1.2.3", "0x1F", " 1", "1 ", "nan(1)", "infinit",
                         "1_000", "--1"}) {
    EXPECT_FALSE(korv::yaml::is_float_text(no)) << no;
  }
  EXPECT_EQ(korv::yaml::parse_float_text(".5"), 0.5);
  EXPECT_EQ(korv::yaml::parse_float_text("+2.5e1"), 25.0);
  // A number too large for a double is read as infinity and one too small (1e-400) as zero;
  // neither is an error.
  EXPECT_TRUE(std::isinf(*korv::yaml::parse_float_text("1e400")));
  EXPECT_TRUE(std::isinf(*korv::yaml::parse_float_text("-INF")));
  EXPECT_TRUE(std::isnan(*korv::yaml::parse_float_text("nan")));
  EXPECT_EQ(*korv::yaml::parse_float_text("1e-400"), 0.0);
  // -0.0 == 0.0 holds, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*korv::yaml::parse_float_text("-0")));
  EXPECT_FALSE(korv::yaml::parse_float_text("ten"));
}

// The text has the fewest digits that read back to the same double and no exponent, however small
// the value: 0.1 + 0.2 needs 17 digits because it is not the double nearest to 0.3.
TEST(YamlNumbers, ShortestFixedText) {
  EXPECT_EQ(korv::yaml::float_text(0.1), "0.1");
  EXPECT_EQ(korv::yaml::float_text(2.0), "2");
  EXPECT_EQ(korv::yaml::float_text(0.0000001), "0.0000001");
  EXPECT_EQ(korv::yaml::float_text(-0.0), "-0");
  EXPECT_EQ(korv::yaml::float_text(0.1 + 0.2), "0.30000000000000004");
  // The largest finite double and, below, the smallest one above zero: the ends of the range must
  // survive the way to text and back.
  const double big = 1.7976931348623157e308;
  EXPECT_EQ(*korv::yaml::parse_float_text(korv::yaml::float_text(big)), big);
  const double tiny = 4.9406564584124654e-324;
  EXPECT_EQ(*korv::yaml::parse_float_text(korv::yaml::float_text(tiny)), tiny);
  // YAML's own words for the values that are not finite, which its reader takes back.
  EXPECT_EQ(korv::yaml::float_text(std::nan("")), "nan");
  EXPECT_EQ(korv::yaml::float_text(HUGE_VAL), "inf");
  EXPECT_EQ(korv::yaml::float_text(-HUGE_VAL), "-inf");
  // NaN is equal to nothing, itself included, so the way back is tested with isnan.
  EXPECT_TRUE(std::isnan(*korv::yaml::parse_float_text(korv::yaml::float_text(std::nan("")))));
  EXPECT_EQ(*korv::yaml::parse_float_text(korv::yaml::float_text(-HUGE_VAL)), -HUGE_VAL);
}

}  // namespace
