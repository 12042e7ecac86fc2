#pragma once
// Small helpers the Modbus views share: the local wall clock reckoned as if it were UTC, dates
// in file names and connection ids made safe for them, register names made unique and column
// widths fitted to a text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mb/map.hpp"

namespace mb::ui {

// The local date and time now, in seconds since 1970-01-01 00:00 as if local time were UTC
// (the local zone through localtime_r, so TZ holds).
std::int64_t local_now_secs();
// The local wall clock now in microseconds (as if UTC) minus `engine_us`: added to an engine
// time it gives that moment's local wall-clock time.
std::int64_t local_now_us(std::uint64_t engine_us);
// The local time of day of an engine time, "HH:MM:SS.mmm".
void push_time_of_day(std::uint64_t engine_us, std::int64_t clock_offset_us, std::string& out);
// Its local date and time, "YYYY-MM-DD HH:MM:SS.mmm", as an export writes it.
void push_date_time(std::uint64_t engine_us, std::int64_t clock_offset_us, std::string& out);
// The proleptic Gregorian date and time of `secs` seconds since 1970 as "YYYYMMDD-HHMMSS".
std::string compact_date_time(std::int64_t secs);
// A name no register of the list has: the name itself, else the name with "_2", "_3", ….
std::string unique_register_name(const std::vector<MapRegister>& registers, std::string_view name);
// The width of a column that shows `text` in the 12.5-pt monospace font: at least `minimum`,
// the text's width plus 22, rounded up.
float fit_column_width(std::string_view text, float minimum);

// `id` with every character outside [A-Za-z0-9_-] replaced by "-", so a file name made from it
// stays in its folder.
std::string file_safe_id(std::string_view id);

}  // namespace mb::ui
