#pragma once
// Listing the recordings folder off the GUI thread: each scan runs on a short-lived
// "opc-recordings-scan" thread and sends one list; only the newest scan's answer is received.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "opc/recording/library.hpp"
#include "module/channel.hpp"

namespace opc::ui {

// The recordings of one scan, newest first.
using RecordingsList = std::vector<RecordingInfo>;

// The body of a scan: lists the folder, sends the list once, asks for a repaint.
using RecordingsScanJob =
    std::function<void(const std::filesystem::path& folder, Sender<RecordingsList> sender)>;

struct RecordingsState {
  std::filesystem::path folder;  // empty when none could be had, with the reason:
  std::string unavailable;
  std::optional<Receiver<RecordingsList>> scan;
};

// The scan: the recordings library's list of the folder (an unreadable folder gives an empty
// list), sent once, then the repaint.
RecordingsScanJob scan_recordings_job(std::function<void()> repaint);

// Starts a scan (none without a folder); when its thread cannot start, logs "the recordings could not be listed" and
// keeps the scan that was awaited before.
void spawn_recordings_scan(RecordingsState& state, const RecordingsScanJob& job);

}  // namespace opc::ui
