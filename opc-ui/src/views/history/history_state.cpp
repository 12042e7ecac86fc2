/*
 * Turns answered DataValues into what the page draws. merge_history_page appends a page's samples,
 * derives the chart from all of them, then the rows and decimals with the chart's help. Samples
 * are only appended within one result, so indices into them stay valid from page to page.
 */
#include "views/history/history_state.hpp"

#include <cmath>
#include <limits>
#include <map>

#include "model/flow_engine.hpp"
#include "model/text/value_forms.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {

std::optional<HistorySample> history_sample(const DataValue& value) {
  const auto ticks = value.source_timestamp ? value.source_timestamp : value.server_timestamp;
  if (!ticks) return std::nullopt;
  HistorySample sample;
  sample.time = unix_ms_of_ticks(*ticks);
  sample.status = value.status.value_or(0);
  // A sample without a value keeps its time and status, so the table can still list it.
  if (!value.value) return sample;
  sample.value = value.value;
  if (const WireValue* scalar = value.value->as_scalar()) {
    if (auto number = numeric_value(*scalar)) {
      sample.number = number;
    } else if (const bool* b = scalar->get_if<WireValue::Boolean>()) {
      sample.text = *b ? "true" : "false";
    } else if (const UaString* s = scalar->get_if<WireValue::String>(); s != nullptr && *s) {
      sample.text = **s;
    } else {
      // A null String ends up here as well and shows its type name.
      sample.text = std::string(variant_type_name(*scalar));
    }
  } else if (value.value->as_array() != nullptr) {
    sample.text = variant_debug_text(*value.value);
  }
  return sample;
}

std::vector<HistoryRow> history_rows(const HistoryResult& result) {
  // Keyed by end time, so a sample's time finds the gap it ends. Samples at 10, 20 and 90 with a
  // no-data gap from 20 to 90 give sample 2, gap 0, sample 1, sample 0.
  std::map<std::int64_t, std::size_t> gap_ends;
  for (std::size_t g = 0; g < result.chart.gaps.size(); ++g) {
    if (result.chart.gaps[g].kind == GapKind::NoData) gap_ends[result.chart.gaps[g].end] = g;
  }
  std::vector<HistoryRow> rows;
  rows.reserve(result.samples.size() + gap_ends.size());
  for (std::size_t i = result.samples.size(); i-- > 0;) {
    rows.push_back({HistoryRow::Kind::Sample, i});
    if (gap_ends.empty()) continue;
    auto it = gap_ends.find(result.samples[i].time);
    if (it != gap_ends.end()) rows.push_back({HistoryRow::Kind::Gap, it->second});
  }
  return rows;
}

// A spread of 50 gives 2 − 1 = 1 decimal, 0.3 gives 2 + 1 = 3, and 2000 gives −1, clamped to 0.
std::uint8_t history_decimals(const HistoryChartModel& chart) {
  if (!chart.range) return 2;
  const auto [low, high] = *chart.range;
  const double spread = high - low;
  if (spread > 0 && std::isfinite(spread)) {
    const double d = 2.0 - std::floor(std::log10(spread));
    return static_cast<std::uint8_t>(std::clamp(d, 0.0, 4.0));
  }
  return std::floor(high) == high ? 0 : 2;
}

namespace {

// Casting a double outside the int64 range is undefined, so both ends are cut first. The maximum
// rounds up to 2^63 as a double, hence >= and not >.
std::int64_t whole_ms(double interval) {
  if (std::isnan(interval)) return 0;
  if (interval >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  if (interval <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(interval);
}

}  // namespace

void merge_history_page(HistoryResult& result, std::vector<DataValue> values, std::optional<HistoryCursor> next,
                        std::uint32_t status) {
  ++result.pages;
  result.status_code = status;
  result.samples.reserve(result.samples.size() + values.size());
  for (const DataValue& value : values) {
    if (auto sample = history_sample(value)) result.samples.push_back(std::move(*sample));
  }
  // An empty next clears the old cursor, which ends the paging.
  result.cursor = std::move(next);
  result.status = HistoryDone{};
  const auto* processed = std::get_if<HistoryProcessed>(&result.query.details);
  result.chart = build_history_chart(result.samples, processed != nullptr,
                                     processed != nullptr ? whole_ms(processed->interval_ms) : 0);
  result.rows = history_rows(result);
  result.decimals = history_decimals(result.chart);
}

}  // namespace opc::ui
