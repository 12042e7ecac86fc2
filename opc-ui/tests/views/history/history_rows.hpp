#pragma once
// Reads for the History page tests: a raw or processed result over a range, filled as the
// history flow fills it.
#include <cstdint>
#include <vector>

#include "views/history/history_state.hpp"
#include "views/history/time_range.hpp"

namespace opc::ui::views::testing {

inline constexpr std::int64_t t0 = 1'791'849'600'000;  // 2026-10-13 00:00 UTC

inline HistorySample number_at(std::int64_t time, double value, std::uint32_t status = 0) {
  return HistorySample{value, "", time, status};
}

// A result of the samples (ascending), its chart, rows and decimals built as the flow does.
inline HistoryResult read_of(std::vector<HistorySample> samples, bool processed, std::int64_t start, std::int64_t end,
                             Aggregate aggregate = Aggregate::Average, double interval_ms = 300'000) {
  HistoryResult r;
  r.query.text = "ns=2;s=Line1.P101.Level";
  r.query.node = NodeId::string(2, "Line1.P101.Level");
  if (processed)
    r.query.details =
        HistoryProcessed{DateTime{unix_ms_to_ticks(start)}, DateTime{unix_ms_to_ticks(end)}, interval_ms, aggregate};
  else
    r.query.details = HistoryRaw{DateTime{unix_ms_to_ticks(start)}, DateTime{unix_ms_to_ticks(end)}, 1000, true};
  r.samples = std::move(samples);
  r.chart = build_history_chart(r.samples, processed, static_cast<std::int64_t>(interval_ms));
  r.rows = history_rows(r);
  r.decimals = history_decimals(r.chart);
  r.status = HistoryDone{};
  r.pages = 1;
  return r;
}

}  // namespace opc::ui::views::testing
