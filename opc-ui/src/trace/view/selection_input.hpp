#pragma once
// What the trace view hands its message panel for the selected record: the record's dissection
// (made once, passwords blanked), the texts of its rows and notes, and what the panel's clicks
// turn into.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions/ui_action.hpp"
#include "trace/trace_records.hpp"

namespace opc::ui {

struct TraceMessageTexts {
  std::string title;
  std::string subtitle;
  std::string time;
  std::optional<std::string> time_suffix;
  std::string channel;
  std::string size;
  std::optional<std::string> keep_alive;
  std::optional<std::string> security_note;
  std::optional<std::pair<std::string, std::uint64_t>> pair;  // "Request" or "Response" and its number
};

// What the panel's clicks ask for in one frame.
struct TraceMessageClicks {
  std::optional<std::size_t> picked_field;
  std::optional<std::uint64_t> jump;
  bool copy_hex = false;
  bool open_decoder = false;
};

// The record's dissection with its fields, kept for one record at a time.
const RecordDissection& trace_record_dissection(TraceStore& store, const TraceRecord& record);

std::string trace_record_title(const TraceRecord& record);
std::string trace_size_text(const TraceRecord& record, std::uint8_t security_mode);
std::optional<std::string> trace_keep_alive_note(const TraceStore& store, const MessageDigest& digest);
std::optional<std::string> trace_security_note(std::uint8_t mode, std::uint8_t policy, bool open_secure_channel);
TraceMessageTexts trace_message_texts(TraceStore& store, const TraceRecord& record);

// Turns the outcome into actions and view-state changes; gives the jump the grid carries out.
std::optional<std::uint64_t> apply_panel_clicks(std::vector<OpcUiAction>& actions, TraceViewState& state,
                                                     const TraceRecord& record, const TraceMessageClicks& outcome);

}  // namespace opc::ui
