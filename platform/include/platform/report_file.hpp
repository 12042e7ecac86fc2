#pragma once
// Crash report files, with calls that are safe inside a fatal-signal handler: no allocation,
// no locks, only system calls on descriptors and caller buffers.
#include <cstddef>
#include <cstdint>

namespace platform {

// "YYYY-MM-DD HH:MM:SS UTC (unix N)" for `seconds` since 1970-01-01 UTC (negative values
// count as 0), proleptic Gregorian. Writes at most `capacity` bytes (no terminator) and
// returns the length; 64 bytes always suffice.
std::size_t format_report_time(std::int64_t seconds, char* out, std::size_t capacity) noexcept;

// Whether a file name is a report name, "crash-" + optional "+" + decimal digits (no overflow)
// + ".txt"; stores the number.
bool parse_report_name(const char* name, std::size_t length, std::uint64_t* number) noexcept;

// Writes `size` bytes to a temporary file in the folder `dir_fd` and renames it, without
// replacing anything, to "crash-<N>.txt" for the first free N from `number` on. Returns 0
// and the number used, or an errno value (the temporary file is then removed).
int write_report_noreplace(int dir_fd, const char* bytes, std::size_t size, std::uint64_t number,
                           std::uint64_t* used = nullptr) noexcept;

// Deletes every report in the folder `dir_fd` except the `keep` newest (greatest number, then
// greatest name); other files are never touched and failed deletes are ignored. `keep` is at
// most 32. Uses static buffers: one caller at a time.
void prune_reports(int dir_fd, std::size_t keep) noexcept;

// Replaces every occurrence of `needle` in `in` by `replacement`, writing at most `capacity`
// bytes to `out`; returns the length written. `out` must not overlap `in`.
std::size_t replace_all(const char* in, std::size_t size, const char* needle, std::size_t needle_size,
                        const char* replacement, std::size_t replacement_size, char* out,
                        std::size_t capacity) noexcept;

}  // namespace platform
