#pragma once
// The recordings list as the front end shows it: one row per recording the scan found, with
// its short texts ("Today, 14:02", "18 min", "4.1 MB").
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <map>
#include <variant>

#include "opc/recording/library.hpp"
#include "model/model.hpp"
#include "views/page.hpp"
#include "views/recordings/recording_jobs.hpp"

namespace opc::ui {

// "Today, 14:02", "Tue, 15:30" within six days before today, else "2026-10-02 09:15" (UTC);
// empty outside the OPC UA date range.
std::string recording_when_text(std::int64_t started_ms, std::int64_t now_ms);
RecordingRow recording_row(const RecordingInfo& info, std::int64_t now_ms);
std::vector<RecordingRow> recording_rows(std::span<const RecordingInfo> infos, std::int64_t now_ms);

inline constexpr std::string_view recording_reader_stopped = "the reader stopped before it finished";

// A recording a recording page opened: loading on its worker, loaded, or failed.
struct RecordingLoading {
  Receiver<RecordingLoad> answer;
};
struct RecordingLoaded {
  RecordingView view;
};
struct RecordingFailed {
  std::string text;
};
using RecordingLoadState = std::variant<RecordingLoading, RecordingLoaded, RecordingFailed>;
using LoadedRecordings = std::map<std::string, RecordingLoadState>;  // by folder path

// Takes the answers of the loads still running; a worker that ended without one fails with
// "the reader stopped before it finished".
void poll_recording_loads(LoadedRecordings& loads);

}  // namespace opc::ui
