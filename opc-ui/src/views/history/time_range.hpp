#pragma once
// The History page's inputs turned into one HistoryQuery: the node, raw or processed, the UTC
// time range (typed or preset, aligned to the interval for processed presets) and the
// aggregate; with the UTC time parser and the calendar conversions it uses.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/history/history_state.hpp"

namespace opc::ui::views {

// The six aggregates of a processed read, by `aggregate_choice`, with their function nodes
// (namespace 0), and the three processing intervals, by `interval_choice`.
struct AggregateChoice {
  std::string_view label;
  std::uint32_t node = 0;
  Aggregate aggregate = Aggregate::Average;
};
inline constexpr std::array<AggregateChoice, 6> history_aggregates{{
    {"Average", 2342, Aggregate::Average},
    {"Minimum", 2346, Aggregate::Minimum},
    {"Maximum", 2347, Aggregate::Maximum},
    {"Interpolative", 2341, Aggregate::Interpolative},
    {"Count", 2352, Aggregate::Count},
    {"TimeAverage", 2343, Aggregate::TimeAverage},
}};
inline constexpr std::array<std::string_view, 3> history_interval_labels{"5 min", "15 min", "1 h"};
inline constexpr std::array<std::int64_t, 3> history_intervals_ms{300'000, 900'000, 3'600'000};
inline constexpr std::array<std::string_view, 4> history_range_labels{"last 1 h", "last 8 h", "today", "custom…"};
inline constexpr std::uint32_t history_max_values = 1000;

// The table entry of an aggregate (Average for a value outside the table).
const AggregateChoice& aggregate_choice(Aggregate aggregate);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};
CivilDate civil_from_days(std::int64_t days);

// "2026-10-13", "2026-10-13 14:30", "2026-10-13T14:30:05.5Z" as Unix milliseconds (UTC).
std::optional<std::int64_t> parse_typed_utc_time(std::string_view text);

// Unix milliseconds as DateTime ticks, saturating; and ticks back (floor).
std::int64_t unix_ms_to_ticks(std::int64_t ms);
std::int64_t ticks_to_unix_ms(std::int64_t ticks);

// The query of the page's inputs at `now_ms`, or the sentence the page shows instead.
std::expected<HistoryQuery, std::string> build_history_query(const HistoryState& state,
                                                             const std::vector<std::string>& namespaces,
                                                             std::int64_t now_ms);

// The query's details: raw or processed, its range in Unix milliseconds, interval and aggregate.
bool query_processed(const HistoryQuery& query);
std::int64_t query_start_ms(const HistoryQuery& query);
std::int64_t query_end_ms(const HistoryQuery& query);
double query_interval_ms(const HistoryQuery& query);  // 0 for a raw read
// A processed Count read, whose values show without decimals.
bool query_counts(const HistoryQuery& query);

}  // namespace opc::ui::views
