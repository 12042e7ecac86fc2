#pragma once
// A history result's samples as the history page charts them: the value range, the bands of
// the time axis where the line stops, and the runs of samples joined by a line.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "opc/codec/values.hpp"

namespace opc::ui {

struct HistorySample {
  std::optional<double> number;  // present for a numeric value
  std::string text;              // what the table shows for a value that is not numeric
  std::int64_t time = 0;         // Unix milliseconds
  std::uint32_t status = 0;      // 0 (Good) when the server sent none
  // The value as it was decoded, which the table's number text and the export write exactly (a
  // 64-bit integer past 2^53, a DateTime's time); none when the server sent none.
  std::optional<VariantValue> value = std::nullopt;
  friend bool operator==(const HistorySample&, const HistorySample&) = default;
};

// A finite number whose status is not Bad (Good and Uncertain draw).
bool drawable(const HistorySample& sample);

enum class GapKind : std::uint8_t { NoData = 0, BadValues = 1 };
struct HistoryGap {
  std::int64_t start = 0, end = 0;
  GapKind kind = GapKind::NoData;
  friend bool operator==(const HistoryGap&, const HistoryGap&) = default;
};

struct HistoryChartModel {
  std::optional<std::pair<double, double>> range;  // smallest and largest drawable number
  std::vector<HistoryGap> gaps;                    // by start, then end (stable)
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, one past last) of drawable samples
  friend bool operator==(const HistoryChartModel&, const HistoryChartModel&) = default;
};

// `processed` marks an aggregate read, whose `interval_ms` closes a trailing bad stretch; a raw
// read finds its gaps by three times the median step. Never fails.
HistoryChartModel build_history_chart(std::span<const HistorySample> samples, bool processed, std::int64_t interval_ms);

}  // namespace opc::ui
