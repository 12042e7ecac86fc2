#pragma once
// The bodies of the front end's short worker threads: the scan of the recordings folder
// ("mb-recordings-scan"), which sends one result and asks for a repaint, and the starter the
// workers of the views and dialogs are started with.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "module/one_shot.hpp"

namespace mb::ui {

// Starts a detached named thread; the system's error when it cannot.
using ThreadStarter = std::function<std::expected<void, std::error_code>(std::string name, std::function<void()> body)>;
ThreadStarter detached_threads();

// One recording of the recordings folder, as its scan reports it.
struct RecordingFile {
  std::uint64_t size = 0;
  std::uint64_t lines = 0;  // the header line included
  std::optional<std::int64_t> modified;  // seconds since 1970
  bool operator==(const RecordingFile&) const = default;
};
struct RecordingSummary {
  std::string name;
  std::optional<std::string> connection;
  std::optional<RecordingFile> readings;
  std::optional<RecordingFile> frames;
  std::optional<std::int64_t> started;  // from the file name, seconds since 1970
  bool operator==(const RecordingSummary&) const = default;
};
// Lists the recordings of a folder for the saved connection ids; runs on the scan worker.
using RecordingsScanner =
    std::function<std::vector<RecordingSummary>(const std::filesystem::path& folder, const std::vector<std::string>& ids)>;
// The scanner until the recordings view brings its own: no recordings.
RecordingsScanner no_recordings_scanner();

struct RecordingsScanJob {
  std::filesystem::path folder;
  std::vector<std::string> ids;
  RecordingsScanner scan;
  std::function<void()> repaint;
  OneShot<std::vector<RecordingSummary>>::Sender result;
};
void recordings_scan_worker(RecordingsScanJob job);

}  // namespace mb::ui
