/*
 * Turns engine times into local wall-clock text and makes ids fit for file names. A caller takes
 * the offset between the local clock and the engine's from local_now_us and hands it to the push
 * functions, which append to the caller's string. Division rounds down throughout, so times before
 * 1970 land on the right day.
 */
#include <ctime>

#include <fmt/format.h>

#include "views/common/shared.hpp"

namespace mb::ui {

namespace {

// The zone's offset is added to the UTC seconds, so later code can split the result without asking
// for the zone again; if localtime_r fails, UTC is used.
std::int64_t local_now_micros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  const std::time_t secs = ts.tv_sec;
  const long offset = localtime_r(&secs, &t) ? t.tm_gmtoff : 0;
  return (static_cast<std::int64_t>(ts.tv_sec) + offset) * 1'000'000 + ts.tv_nsec / 1000;
}

// Days since 1970-01-01 to the civil date (Howard Hinnant's algorithm).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 1 March of year 0, which puts the leap day at the end of a year; January and
  // February therefore get their year raised at the end.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::int64_t local_now_secs() { return floor_div(local_now_micros(), 1'000'000); }

std::int64_t local_now_us(std::uint64_t engine_us) { return local_now_micros() - static_cast<std::int64_t>(engine_us); }

void push_time_of_day(std::uint64_t engine_us, std::int64_t clock_offset_us, std::string& out) {
  const std::int64_t ms = floor_div(static_cast<std::int64_t>(engine_us) + clock_offset_us, 1000);
  std::int64_t of_day = ms % 86'400'000;
  // The remainder of a negative time is negative: -1 ms becomes 86,399,999, shown as 23:59:59.999.
  if (of_day < 0) of_day += 86'400'000;
  fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}.{:03}", of_day / 3'600'000, of_day / 60'000 % 60,
                 of_day / 1000 % 60, of_day % 1000);
}

void push_date_time(std::uint64_t engine_us, std::int64_t clock_offset_us, std::string& out) {
  const std::int64_t ms = floor_div(static_cast<std::int64_t>(engine_us) + clock_offset_us, 1000);
  const std::int64_t days = floor_div(ms, 86'400'000);
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} ", y, m, d);
  push_time_of_day(engine_us, clock_offset_us, out);
}

std::string compact_date_time(std::int64_t secs) {
  const std::int64_t days = floor_div(secs, 86'400);
  const std::int64_t of_day = secs - days * 86'400;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", y, m, d, of_day / 3600, of_day / 60 % 60, of_day % 60);
}

std::string file_safe_id(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two hyphens, and different ids can
    // give the same name: "a/b" and "a.b" both become "a-b".
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) c = '-';
  }
  return out;
}

}  // namespace mb::ui
