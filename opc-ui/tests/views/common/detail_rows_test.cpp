// The UTC clock texts at the ends of the DateTime range and the span text's steps.
#include <gtest/gtest.h>

#include "views/common/detail_rows.hpp"

namespace opc::ui::views {
namespace {

// Each row pins all five UTC formatters on one count of milliseconds since 1970, so they must
// agree on where the range ends: a value outside it gives "-" from each, the int64 extremes
// included.
TEST(OpcPagesClock, TextsAtTheEndsOfTheDateTimeRange) {
  struct Case {
    std::int64_t ms;
    const char* date_ms;
    const char* date;
    const char* clock_ms;
    const char* clock;
    const char* hm;
  };
  // Both ends of the range sit beside the value one millisecond past them. Smaller units are cut,
  // not rounded (1999 ms reads 00:00:01), and times before 1970 round down, so -1 falls on
  // 1969-12-31 at 23:59:59.999.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00.000", "1970-01-01 00:00:00", "00:00:00.000", "00:00:00", "00:00"},
      {1999, "1970-01-01 00:00:01.999", "1970-01-01 00:00:01", "00:00:01.999", "00:00:01", "00:00"},
      {-11644473600000, "1601-01-01 00:00:00.000", "1601-01-01 00:00:00", "00:00:00.000", "00:00:00", "00:00"},
      {-11644473600001, "-", "-", "-", "-", "-"},
      {253402300799999, "9999-12-31 23:59:59.999", "9999-12-31 23:59:59", "23:59:59.999", "23:59:59", "23:59"},
      {253402300800000, "-", "-", "-", "-", "-"},
      {-1, "1969-12-31 23:59:59.999", "1969-12-31 23:59:59", "23:59:59.999", "23:59:59", "23:59"},
      {1791901805120, "2026-10-13 14:30:05.120", "2026-10-13 14:30:05", "14:30:05.120", "14:30:05", "14:30"},
      {std::numeric_limits<std::int64_t>::max(), "-", "-", "-", "-", "-"},
      {std::numeric_limits<std::int64_t>::min(), "-", "-", "-", "-", "-"},
  };
  for (const Case& c : cases) {
    // Adds the row's ms to a failure, since the five expectations don't name it.
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(utc_date_clock_ms_text(c.ms), c.date_ms);
    EXPECT_EQ(utc_date_clock_text(c.ms), c.date);
    EXPECT_EQ(utc_clock_ms_text(c.ms), c.clock_ms);
    EXPECT_EQ(utc_clock_text(c.ms), c.clock);
    EXPECT_EQ(utc_hour_minute_text(c.ms), c.hm);
  }
}

TEST(OpcPagesClock, SpanTextSteps) {
  // The unit is chosen before rounding: 89600 ms stays in seconds as "90 s", while 90000 turns to
  // "1.5 min". From an hour up minutes are whole, so 90.5 min reads "1 h 31 min", and hours don't
  // carry into days.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 s"},           {-5, "0 s"},           {45000, "45 s"},      {89600, "90 s"},
      {90000, "1.5 min"},   {900000, "15 min"},    {3570000, "59.5 min"}, {3600000, "1 h"},
      {5400000, "1 h 30 min"}, {5430000, "1 h 31 min"}, {86400000, "24 h"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(span_text(ms), text) << ms;
}

}  // namespace
}  // namespace opc::ui::views
