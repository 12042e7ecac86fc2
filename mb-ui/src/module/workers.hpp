#pragma once
// The bodies of the front end's short worker threads: a file dialog ("mb-file-dialog") and the
// scan of the recordings folder ("mb-rec-scan"). Each sends one result and asks for a repaint.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/file_dialog.hpp"
#include "dialogs/file_dialogs.hpp"
#include "module/one_shot.hpp"

namespace mb::ui {

struct FileDialogJob {
  korv::FileDialog dialog;
  std::shared_ptr<korv::FileDialogRunner> runner;
  std::function<void()> repaint;
  AnswerChannel::Sender answer;
};
// Shows the dialog; a chosen file's non-empty parent folder becomes the remembered folder
// before the answer is sent; then the repaint.
void file_dialog_worker(FileDialogJob job);
// The open and the save worker, which differ only in the dialog they show.
inline void open_file_dialog_worker(FileDialogJob job) {
  job.dialog.save = false;
  file_dialog_worker(std::move(job));
}
inline void save_file_dialog_worker(FileDialogJob job) {
  job.dialog.save = true;
  file_dialog_worker(std::move(job));
}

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
