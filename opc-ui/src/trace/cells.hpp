#pragma once
// How a trace record becomes a grid row: records found by number, digests made once per
// record, the filtered newest-first list, and the text, colour and icon of every cell.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/trace_records.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// The record numbered `number` while the store holds it.
const TraceRecord* find_trace_record(const TraceStore& store, std::uint64_t number);
// The record's digest, made on first use and kept; null once the record has left the store.
const MessageDigest* digest_for_seq(TraceStore& store, std::uint64_t number);
// Record numbers newest first: below the cut-off when there is one, of the class (255 all).
std::vector<std::uint64_t> visible_trace_seqs(const TraceStore& store, std::optional<std::uint64_t> cut_off,
                                              std::uint8_t service_class);
// The newest PublishResponse that carries notifications; null when there is none.
const TraceRecord* last_data_publish_response(TraceStore& store);

// "3.4 ms" below 10 ms, "13 ms" from 10 ms; the grid's form without the unit.
std::string latency_text(double ms);
std::string latency_cell_text(double ms);
// The service without "Request" or "Response" at its end ("Read"); a name of fewer than 7
// characters stays whole; "Unknown" without a name.
std::string service_short_name(const std::optional<std::string>& service);
// The time of day (UTC, with milliseconds) of DateTime ticks; a time before 1970 reads midnight.
std::string trace_time_text(std::int64_t ticks);

enum class TraceColumn : std::uint8_t { time = 0, direction, service, handle, summary, size, latency, status };

struct TraceCell {
  std::string text;
  std::optional<std::string> secondary;
  vantry::Role colour = vantry::Role::text;
  std::optional<std::string> icon;  // the glyph's text
  vantry::Role icon_colour = vantry::Role::text;
  friend bool operator==(const TraceCell&, const TraceCell&) = default;
};

// One cell of the row at `row` of the visible list; empty when the row or its record is gone.
TraceCell trace_cell_text(TraceStore& store, const std::vector<std::uint64_t>& visible, std::size_t row,
                          TraceColumn column);

// "paused" with the pause glyph, in the warning colour.
void paused_badge(vantry::Palette theme);
// The count and "messages", or "messages for subscription {}".
void trace_count_caption(std::uint64_t count, std::optional<std::uint32_t> subscription, vantry::Palette theme);

}  // namespace opc::ui
