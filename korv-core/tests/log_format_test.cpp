/*
 * Compares format_log_line with complete expected lines and then feeds it text that could break a
 * log apart. The table fixes the layout: UTC time with six decimals, level column, spans, target,
 * message, fields and one line end. The remaining tests place control characters and ill-formed
 * UTF-8 in the message, spans and fields, and require them to come out as visible escapes. The
 * time is passed in as an argument, which is what makes exact comparison possible.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"
#include "log_line_shape.hpp"

namespace {

using namespace std::chrono;
using korv::Level;
using korv::LogField;
using korv::SpanRecord;

using korv_test_log::has_line_start;

// Builds a UTC time from a date and an offset since midnight, so expected strings need no time
// zone adjustment.
system_clock::time_point at(sys_days day, microseconds since_midnight) {
  return system_clock::time_point(day) + since_midnight;
}

const auto fixed = at(2026y / December / 21, 14h + 47min + 1s + 123456us);

// Target and message are the same for every row, so a row varies only time, level, spans and
// fields.
struct FormatCase {
  const char* name;
  system_clock::time_point when;
  Level level;
  std::vector<SpanRecord> spans;
  std::vector<LogField> fields;
  std::string expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, ByteForByte) {
  const FormatCase& c = GetParam();
  std::string target = "korvel::shell";
  std::string message = "settings saved";
  const std::string line = korv::format_log_line(c.when, c.level, target, message, c.fields, c.spans);
  EXPECT_EQ(line, c.expected);
  EXPECT_TRUE(has_line_start(line)) << line;
}

// Spans are joined by ":" from the outermost inwards, each with its fields in braces, and the last
// is followed by ": " before the target. A span without fields has no braces, as in
// "session:poll{id=7}: ". Field values are not quoted, so the space in "/tmp/a b" stays bare. The
// two spaces before WARN and INFO are one separator plus the padding of the level column. The
// early dates check that each part of the time is filled with zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTable,
    ::testing::Values(
        FormatCase{"plain", fixed, Level::warn, {}, {},
                   "2026-12-21T14:47:01.123456Z  WARN korvel::shell: settings saved\n"},
        FormatCase{"fields", fixed, Level::info, {}, {{"path", "/tmp/a b"}, {"bytes", 42}, {"ok", true}},
                   "2026-12-21T14:47:01.123456Z  INFO korvel::shell: settings saved path=/tmp/a b bytes=42 ok=true\n"},
        FormatCase{"one_span_with_fields", fixed, Level::error,
                   {{"connect", {{"conn", "linea"}, {"unit", "1"}}}}, {{"attempt", 3}},
                   "2026-12-21T14:47:01.123456Z ERROR connect{conn=linea unit=1}: korvel::shell: settings saved attempt=3\n"},
        FormatCase{"nested_spans_outermost_first", fixed, Level::debug,
                   {{"session", {}}, {"poll", {{"id", "7"}}}}, {},
                   "2026-12-21T14:47:01.123456Z DEBUG session:poll{id=7}: korvel::shell: settings saved\n"},
        FormatCase{"trace_column", fixed, Level::trace, {}, {},
                   "2026-12-21T14:47:01.123456Z TRACE korvel::shell: settings saved\n"},
        FormatCase{"epoch_zero_padded", system_clock::time_point{}, Level::info, {}, {},
                   "1970-01-01T00:00:00.000000Z  INFO korvel::shell: settings saved\n"},
        FormatCase{"single_digit_fields_padded", at(2001y / February / 3, 4h + 5min + 6s + 7us), Level::info, {}, {},
                   "2001-02-03T04:05:06.000007Z  INFO korvel::shell: settings saved\n"},
        FormatCase{"last_microsecond_of_year", at(2025y / December / 31, 23h + 59min + 59s + 999999us), Level::warn,
                   {}, {}, "2025-12-31T23:59:59.999999Z  WARN korvel::shell: settings saved\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFormat, SubMicrosecondsAreCutNotRounded) {
  // One nanosecond short of a full second: rounding would carry into 00:00:01.000000. The cast is
  // needed because the clock's own unit may be coarser than a nanosecond.
  const auto when = system_clock::time_point(sys_days(2026y / 1 / 1)) + duration_cast<system_clock::duration>(999999999ns);
  EXPECT_EQ(korv::format_log_line(when, Level::info, "t", "m", {}),
            "2026-01-01T00:00:00.999999Z  INFO t: m\n");
}

// Whatever the environment says about colour and whatever bytes a message carries, a line
// has no escape byte, no second line end and starts with the time and level.
TEST(LogFormat, NeverAnEscapeByteAndAlwaysOneLine) {
  // The string with the NUL needs its explicit length, or it would end at that byte and test
  // nothing.
  const std::vector<std::string> hostile{
      "\x1b[31mred\x1b[0m", "two\nlines", "cr\rhere", std::string("nul\0byte", 8), "bell\a", "del\x7f", "tab\tok"};
  // Covers the variable being unset, set and set but empty. The cast gives the list a single
  // element type, which a plain nullptr would prevent.
  for (const char* no_color : {static_cast<const char*>(nullptr), "1", ""}) {
    if (no_color)
      ::setenv("NO_COLOR", no_color, 1);
    else
      ::unsetenv("NO_COLOR");
    for (Level level : {Level::trace, Level::debug, Level::info, Level::warn, Level::error}) {
      for (const std::string& text : hostile) {
        // The same text serves as field name and value, span name, target and message, so escaping
        // has to happen in all of these places.
        const std::vector<LogField> fields{{text, text}};
        const std::vector<SpanRecord> spans{{text, {{text, text}}}};
        const std::string line = korv::format_log_line(system_clock::now(), level, text, text, fields, spans);
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        // If the first line end is also the last byte, there is exactly one.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\0'), std::string::npos) << line;
        EXPECT_TRUE(has_line_start(line)) << line;
      }
    }
  }
  ::unsetenv("NO_COLOR");
  // An escape byte becomes the four characters \x1b and a line end the two characters \n, while
  // the tab is passed through unchanged.
  EXPECT_EQ(korv::format_log_line(fixed, Level::warn, "t", "a\x1b[0mb\nc\td", {}),
            "2026-12-21T14:47:01.123456Z  WARN t: a\\x1b[0mb\\nc\td\n");
}

// Bytes that are not UTF-8 are written as \xNN, each byte of an ill-formed sequence on its
// own, wherever the text stands; well-formed characters, up to four bytes, stay as they are.
TEST(LogFormat, BytesThatAreNotUtf8AreEscaped) {
  // Pairs raw input bytes with the text that must appear wherever they are placed.
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\xFF"
  // followed directly by b would be read as one longer number.
  const Case cases[] = {
      {"lone high byte", "a\xFF" "b", "a\\xffb"},
      {"Latin-1 byte", "Stra\xDF" "e", "Stra\\xdfe"},
      {"stray continuation", "\x80", "\\x80"},
      {"truncated at the end", "x\xE2\x82", "x\\xe2\\x82"},
      {"truncated before ASCII", "\xF0\x9F\x98-", "\\xf0\\x9f\\x98-"},
      {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"valid two to four bytes", "\xC3\x96l \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\x96l \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"valid then invalid in one word", "Stra\xC3\x9F" "e\xFF 1234567890", "Stra\xC3\x9F" "e\\xff 1234567890"},
      {"control and invalid side by side", "\x1b\xFF\n", "\\x1b\\xff\\n"},
  };
  for (const auto& c : cases) {
    // The sample goes into a field value, a span field and the message, and must come out the same
    // in all three.
    const std::vector<LogField> fields{{"value", c.text}};
    const std::vector<SpanRecord> spans{{"span", {{"id", c.text}}}};
    const std::string line = korv::format_log_line(fixed, Level::warn, "t", c.text, fields, spans);
    EXPECT_EQ(line, "2026-12-21T14:47:01.123456Z  WARN span{id=" + c.written + "}: t: " + c.written + " value=" +
                        c.written + "\n")
        << c.name;
    // Checked on the whole line: with stray bytes escaped and good characters kept, a reader can
    // decode the log as UTF-8 throughout.
    EXPECT_TRUE(korv::text::is_valid_utf8(line)) << c.name;
  }
}

}  // namespace
