#pragma once
// Small helpers the Modbus views share: the local wall clock reckoned as if it were UTC, dates
// in file names and connection ids made safe for them.
#include <cstdint>
#include <string>
#include <string_view>

namespace mb::ui {

// The local date and time now, in seconds since 1970-01-01 00:00 as if local time were UTC
// (the local zone through localtime_r, so TZ holds).
std::int64_t local_now_secs();
// The local wall clock now in microseconds (as if UTC) minus `engine_us`: added to an engine
// time it gives that moment's local wall-clock time.
std::int64_t local_now_us(std::uint64_t engine_us);
// The local time of day of an engine time, "HH:MM:SS.mmm".
void push_time_of_day(std::uint64_t engine_us, std::int64_t clock_offset_us, std::string& out);
// The proleptic Gregorian date and time of `secs` seconds since 1970 as "YYYYMMDD-HHMMSS".
std::string compact_date_time(std::int64_t secs);
// `id` with every character outside [A-Za-z0-9_-] replaced by "-", so a file name made from it
// stays in its folder.
std::string file_safe_id(std::string_view id);

}  // namespace mb::ui
