#pragma once
// One server's history page state: what the page asks for (a query, the next page, an
// export), the read in progress or last done with its samples, chart, rows and decimals, and
// the continuation points still to be given back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "views/history/history_chart.hpp"
#include "korv/file_dialog_job.hpp"

namespace opc::ui {

struct HistoryQuery {
  std::string text;  // the node as typed
  NodeId node;
  HistoryDetails details;
};

struct HistoryReading {};
struct HistoryDone {};
struct HistoryFailed {
  std::string text;
  friend bool operator==(const HistoryFailed&, const HistoryFailed&) = default;
};
using HistoryReadStatus = std::variant<HistoryReading, HistoryDone, HistoryFailed>;

// A table row: a sample (index into samples) or a gap (index into the chart's gaps).
struct HistoryRow {
  enum class Kind : std::uint8_t { Sample = 0, Gap = 1 } kind = Kind::Sample;
  std::size_t index = 0;
  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};
using HistorySelection = std::optional<HistoryRow>;

struct HistoryResult {
  HistoryQuery query;
  HistoryReadStatus status = HistoryReading{};
  std::vector<HistorySample> samples;  // every page, in arrival order
  HistoryChartModel chart;
  std::vector<HistoryRow> rows;  // newest first, a gap after the sample that ends it
  std::optional<HistoryCursor> cursor;
  RequestId request;
  std::optional<std::chrono::steady_clock::time_point> sent_at;  // while an answer is awaited
  std::uint64_t pages = 0;
  std::uint64_t round_trip_ms = 0;
  std::uint32_t status_code = 0;
  std::uint8_t decimals = 2;
};

struct HistoryState {
  // The page's own fields.
  std::string node_text;
  std::uint8_t read_kind = 0, range_choice = 0, aggregate_choice = 0, interval_choice = 0;
  std::string from_text, to_text;
  std::optional<std::string> input_error;
  bool initialized = false;
  HistorySelection selection;
  // What the page asks of the flow.
  std::optional<HistoryQuery> pending;
  bool next_requested = false;
  bool export_requested = false;
  // The flow's own.
  std::optional<HistoryResult> result;
  std::vector<HistoryCursor> release_queue;
  // Reads replaced before they answered: their answers' cursors go to the release queue.
  std::vector<RequestId> superseded;
  korv::FileDialogJob export_job;
  bool tab_open = false;  // a History page of this server has been open
};

// A DataValue as a sample; none without either timestamp. Numbers chart, a Boolean reads
// "true"/"false", a String its text, an array its structural text, other kinds their type name;
// the sample keeps the value itself too.
std::optional<HistorySample> history_sample(const DataValue& value);
// Rows from the newest sample back, each no-data gap right after the sample that ends it.
std::vector<HistoryRow> history_rows(const HistoryResult& result);
// 2 without a range; 2 − floor(log10(spread)) clamped to 0..4; a flat series 0 when whole.
std::uint8_t history_decimals(const HistoryChartModel& chart);
// Appends one answer page and rebuilds the chart, rows and decimals.
void merge_history_page(HistoryResult& result, std::vector<DataValue> values, std::optional<HistoryCursor> next,
                        std::uint32_t status);

inline constexpr std::string_view no_history_session = "There is no live session for this server.";
inline constexpr std::string_view answered_something_else_text = "The engine answered something else.";

}  // namespace opc::ui
