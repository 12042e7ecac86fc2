// The value texts shown throughout the program, table by table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fmt/row_note.hpp"
#include "fmt/value_text.hpp"
#include "project/field_rules.hpp"
#include "project/tag_value.hpp"
#include "korv/text/durations.hpp"

namespace korvel {
namespace {

// The unit is picked from the raw milliseconds before rounding, so 59999 stays in seconds and
// reads 60 s, while 60000 is the first value in minutes. Minutes are the largest unit: an hour
// reads 60 min. Every negative input stays in plain milliseconds, which also lets INT64_MIN
// through without negating it.
TEST(ValueText, Durations) {
  struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {{-5, "-5 ms"},     {-1, "-1 ms"},     {0, "0 ms"},        {999, "999 ms"},    {1000, "1 s"},
               {1049, "1 s"},     {1050, "1.1 s"},   {1250, "1.2 s"},    {59949, "59.9 s"},  {59950, "60 s"},
               {59999, "60 s"},   {60000, "1 min"},  {90000, "1.5 min"}, {3600000, "60 min"},
               {INT64_MIN, "-9223372036854775808 ms"}};
  for (const auto& c : cases) EXPECT_EQ(duration_ms_text(c.ms), c.text) << c.ms;
  // 1.25 is an exact tie in binary and goes to the even digit, giving 1.2. 1.35 is stored slightly
  // above the tie and gives 1.4. A whole number loses its decimal, which is why 1049 ms above
  // reads 1 s.
  EXPECT_EQ(one_decimal_text(1.25), "1.2");
  EXPECT_EQ(one_decimal_text(1.35), "1.4");
  EXPECT_EQ(one_decimal_text(2.0), "2");
}

// Unlike the durations, an age is rounded to whole seconds first and the unit is picked from the
// result. 59500 ms becomes 60 s and so reads 1 min. Below that choice the remainder is cut, not
// rounded: 3599499 ms is 3599 s, which reads 59 min. Hours run up to 47 h 59 min, and days start
// at two. Negative ages read 0 s, and INT64_MAX must survive the rounding without overflow.
TEST(ValueText, Ages) {
  struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {{-1, "0 s"},           {0, "0 s"},
               {499, "0 s"},          {500, "1 s"},
               {59499, "59 s"},       {59500, "1 min"},
               {3599499, "59 min"},   {3599500, "1 h 0 min"},
               {5400000, "1 h 30 min"}, {172799499, "47 h 59 min"},
               {172799500, "2 days"}, {259200000, "3 days"},
               {INT64_MIN, "0 s"},    {INT64_MAX, "106751991167 days"}};
  for (const auto& c : cases) EXPECT_EQ(korv::age_text(c.ms), c.text) << c.ms;
}

TEST(ValueText, HexBytesAndDigits) {
  const std::uint8_t b[] = {0x00, 0x0A, 0xFF};
  EXPECT_EQ(hex_bytes_text(b), "00 0A FF");
  // The span passes one byte of the array, so this checks that no separator trails the last byte.
  EXPECT_EQ(hex_bytes_text(std::span(b, 1)), "00");
  EXPECT_EQ(hex_bytes_text({}), "");
  struct {
    std::uint64_t n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(korv::group_digits(c.n), c.text);
}

// Times before 1970 must round down, not towards zero: -1 ms is the last millisecond of 1969, with
// a fraction of .999. The rows also cover a leap day in a century year, the first moment of year
// 1, a year below zero, whose sign takes one of the four columns, and year 10000, which widens the
// text instead of being cut.
TEST(ValueText, UtcDateTimes) {
  struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
               {-1, "1969-12-31T23:59:59.999Z"},
               {1700000000123, "2023-11-14T22:13:20.123Z"},
               {951782400000, "2000-02-29T00:00:00.000Z"},
               {-62135596800000, "0001-01-01T00:00:00.000Z"},
               {-62167219200001, "-001-12-31T23:59:59.999Z"},
               {253402300800000, "10000-01-01T00:00:00.000Z"},
               {1792423864798, "2026-10-19T15:31:04.798Z"}};
  for (const auto& c : cases) EXPECT_EQ(utc_datetime_text(c.ms), c.text) << c.ms;
  // The extremes give a text without overflow.
  EXPECT_FALSE(utc_datetime_text(INT64_MIN).empty());
  EXPECT_FALSE(utc_datetime_text(INT64_MAX).empty());
}

TEST(ValueText, TagFloats) {
  struct {
    double x;
    const char* text;
  } cases[] = {{0.0, "0.0"},
               {-0.0, "0.0"},
               {12.0, "12.0"},
               {12.25, "12.25"},
               {3.14159, "3.142"},
               {0.0625, "0.062"},
               {0.99951, "1.0"},
               {999.0, "999.0"},
               {999.9994, "999.999"},
               {999.9995, "1,000"},
               {999.9999, "1,000"},
               {1000.0, "1,000"},
               {1000.0005, "1,000"},
               {1000.0006, "1,000.001"},
               {1234.5678, "1,234.568"},
               {-1234567.891, "-1,234,567.891"},
               {0.1 + 0.2, "0.3"},
               {-0.0004, "0.0"},
               {-0.0005, "-0.001"},
               {-5.0, "-5.0"},
               {1e20, "100,000,000,000,000,000,000"},
               {-1e20, "-100,000,000,000,000,000,000"},
               {18446744073709549568.0, "18,446,744,073,709,549,568"},
               {std::numeric_limits<double>::quiet_NaN(), "NaN"},
               {std::numeric_limits<double>::infinity(), "inf"},
               {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& c : cases) EXPECT_EQ(tag_float_text(c.x), c.text) << c.x;
  // The largest double has 309 digits before the point. Grouped in threes they take 102 commas,
  // and no decimals follow.
  EXPECT_EQ(tag_float_text(std::numeric_limits<double>::max()).size(), 309u + 102u);
}

// Two hex digits in direct succession make a byte, and anything else separates. A digit left alone
// before a separator or the end is dropped and never joined to a later one: "1 23" gives only 23.
// A prefix wins over reading its 0 as a digit, so "1230x45" splits into 12, a lone 3 that is
// dropped, the prefix, and 45.
TEST(ValueText, ParseHexBytes) {
  using V = std::vector<std::uint8_t>;
  struct {
    const char* text;
    V bytes;
  } cases[] = {{"01 03 00 0A", {0x01, 0x03, 0x00, 0x0A}},
               {"0103000a", {0x01, 0x03, 0x00, 0x0A}},
               {"0x01,0x03", {0x01, 0x03}},
               {"0X1f", {0x1F}},
               {"ab:cd", {0xAB, 0xCD}},
               {"1 23", {0x23}},
               {"123", {0x12}},
               {"C0 FF EE 1", {0xC0, 0xFF, 0xEE}},
               {"10x2, 0x0x", {}},
               {"", {}},
               {"zz \xC3\xA4\xFF", {}},
               {"a\xC3\xA4" "b1", {0xB1}},
               // Both prefixes, anywhere, each one separator.
               {"00X0x1", {}},
               {"0x0X12", {0x12}},
               {"a0x1b", {0x1B}},
               {"ff0X0xab", {0xFF, 0xAB}},
               {"1230x45", {0x12, 0x45}}};
  for (const auto& c : cases) EXPECT_EQ(parse_hex_bytes(c.text), c.bytes) << c.text;
}

TEST(ValueText, TagValueTexts) {
  // The argument's own type decides which kind of value the tag holds, so the calls below spell
  // out std::int64_t and std::string instead of passing plain literals.
  const auto value = [](auto v) {
    TagValue t;
    t.value = v;
    return TagLiveValue{t};
  };
  // The short text hides the reason for the missing connection; the copy tested below carries it
  // as its message.
  EXPECT_EQ(tag_value_text(TagLiveValue{TagLiveValue::NotConnected{"linea is not connected"}}), "offline");
  EXPECT_EQ(tag_value_text(TagLiveValue{TagLiveValue::NoValue{}}), "\xE2\x80\x94");
  EXPECT_EQ(tag_value_text(value(true)), "true");
  EXPECT_EQ(tag_value_text(value(false)), "false");
  EXPECT_EQ(tag_value_text(value(std::int64_t{-1234567})), "-1,234,567");
  EXPECT_EQ(tag_value_text(value(std::int64_t{0})), "0");
  // The magnitude of this value does not fit in a signed 64-bit integer, so negating it before
  // grouping the digits would overflow.
  EXPECT_EQ(tag_value_text(value(std::numeric_limits<std::int64_t>::min())), "-9,223,372,036,854,775,808");
  EXPECT_EQ(tag_value_text(value(12.25)), "12.25");
  // An empty string is a value of its own and must not turn into the dash that stands for no
  // value.
  EXPECT_EQ(tag_value_text(value(std::string())), "");
  EXPECT_EQ(tag_value_text(value(std::string("open"))), "open");
  EXPECT_EQ(tag_value_text(value(std::vector<std::uint8_t>{0x01, 0xAB})), "01 AB");
}

TEST(ValueText, TagValueCopies) {
  // A tag that is not connected still gives a copy: the reason becomes the message, and the second
  // argument becomes its time, as there is no reading to take one from.
  auto copy = tag_value_copy(TagLiveValue{TagLiveValue::NotConnected{"linea is not connected"}}, 1700000000000);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->status, korv::ValueStatus::no_value);
  EXPECT_EQ(copy->message, "linea is not connected");
  EXPECT_EQ(copy->time_ms, 1700000000000);
  EXPECT_FALSE(copy->stale);
  EXPECT_FALSE(copy->source_time_ms || copy->raw || copy->note);
  EXPECT_TRUE(copy->decodings.empty());
  EXPECT_EQ(copy->kind(), ValueKind::Text);
  // Without any value there is nothing to copy, so the result is empty, unlike the not connected
  // case.
  EXPECT_FALSE(tag_value_copy(TagLiveValue{TagLiveValue::NoValue{}}, 1));

  TagValue full;
  full.source_time_ms = 5;
  full.decodings = {{"ABCD", 1.5}, {"CDAB", 2.5}};
  full.raw = "3FC0 0000";
  full.message = "m";
  full.note = "n";
  full.value = 1.5;
  full.time_ms = 9;
  full.stale = true;
  full.status = korv::ValueStatus::uncertain;
  // Every field set above must come back unchanged. The second argument is 0 while the value's own
  // time is 9, so the comparison also fails if the argument replaces the time of a real value.
  EXPECT_EQ(tag_value_copy(TagLiveValue{full}, 0), full);
}

// The path's last part wins over file_name once a path is set; file_name is the fallback. The home
// folder is shortened to a tilde only when one is passed in.
TEST(ValueText, DisplayNamesAndNotes) {
  ProjectDoc doc;
  doc.file_name = "plant-floor.korv.yaml";
  EXPECT_EQ(project_display_name(doc), "plant-floor.korv.yaml");
  EXPECT_EQ(project_location_text(doc, std::filesystem::path("/home/u")), "plant-floor.korv.yaml");
  doc.path = "/home/u/p/line.korv.yaml";
  EXPECT_EQ(project_display_name(doc), "line.korv.yaml");
  EXPECT_EQ(project_location_text(doc, std::filesystem::path("/home/u")), "~/p/line.korv.yaml");
  EXPECT_EQ(project_location_text(doc, std::nullopt), "/home/u/p/line.korv.yaml");
  // A byte that is not valid UTF-8 is shown as the replacement character, so the name stays valid
  // text.
  doc.path = "/home/u/bad\xFF.korv.yaml";
  EXPECT_EQ(project_display_name(doc), "bad\xEF\xBF\xBD.korv.yaml");
  // Neither this path nor the bare root below ends in a usable file name, so both fall back to
  // file_name.
  doc.path = "/home/..";
  EXPECT_EQ(project_display_name(doc), "plant-floor.korv.yaml");
  doc.path = "/";
  EXPECT_EQ(project_display_name(doc), "plant-floor.korv.yaml");

  RowNote note = row_note("\xEE\x80\xB8", std::string("Retry"), "Connection refused", std::string("retry:linea"));
  EXPECT_EQ(note.text, "Connection refused");
  EXPECT_EQ(note.action_label, "Retry");
  EXPECT_EQ(note.action, "retry:linea");
  EXPECT_EQ(note.icon, "\xEE\x80\xB8");
  EXPECT_EQ(note.tone, korv::Tone::neutral);
  EXPECT_FALSE(note.badge);
  // Without an action the label and the target both stay unset, not empty strings.
  RowNote bare = row_note("x", std::nullopt, "t", std::nullopt);
  EXPECT_FALSE(bare.action_label || bare.action);
}

}  // namespace
}  // namespace korvel
