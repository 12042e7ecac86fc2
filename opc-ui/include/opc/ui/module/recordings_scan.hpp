#pragma once
// Listing the recordings folder off the GUI thread: each scan runs on a short-lived
// "opc-recordings-scan" thread and sends one list; only the newest scan's answer is received.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "opc/ui/store/channel.hpp"

namespace opc::ui {

// One recording the scan found: its folder.
struct RecordingFound {
  std::filesystem::path folder;
  friend bool operator==(const RecordingFound&, const RecordingFound&) = default;
};
using RecordingsList = std::vector<RecordingFound>;

// The body of a scan: lists the folder, sends the list once, asks for a repaint.
using RecordingsScanJob =
    std::function<void(const std::filesystem::path& folder, Sender<RecordingsList> sender)>;

struct RecordingsState {
  std::filesystem::path folder;
  std::optional<Receiver<RecordingsList>> scan;
};

// The folders in `folder` that hold a "recording.json", by name; none for a missing folder.
RecordingsList list_recording_folders(const std::filesystem::path& folder);
// The job construction hands the scan until the recordings library lists them in full.
RecordingsScanJob folder_scan_job(std::function<void()> repaint);

// Starts a scan; when its thread cannot start, logs "the recordings could not be listed" and
// keeps the scan that was awaited before.
void spawn_recordings_scan(RecordingsState& state, const RecordingsScanJob& job);

}  // namespace opc::ui
