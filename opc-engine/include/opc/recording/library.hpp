#pragma once
// The recordings library: the recording folders under the recordings folder, newest first, and
// one folder opened whole (value series per node, captured chunks, problems). It keeps no state,
// only reads, and may run while a recorder still writes the same folder.
//
//   for (const RecordingInfo& r : list_opc_recordings(root)) ...r.manifest.name...
//   auto opened = open_opc_recording(r.folder);
//   if (!opened) show(recording_error_text(opened.error()));
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "opc/engine/shared.hpp"
#include "opc/recording/manifest.hpp"
#include "opc/recording/problems.hpp"
#include "opc/recording/values_reader.hpp"

namespace opc {

struct RecordingInfo {
  Manifest manifest;
  std::filesystem::path folder;
  std::uint64_t size = 0;  // values.csv and trace.pcapng together; a missing one counts 0
};

// Why a folder could not be listed or opened: the file concerned, and the I/O error or message.
struct RecordingError {
  std::filesystem::path path;
  std::variant<std::error_code, std::string> error;
};
// "<path>: <error>".
std::string recording_error_text(const RecordingError& error);

struct OpenedRecording {
  RecordingInfo info;
  std::vector<ValueSeries> series;
  std::vector<TraceEntry> chunks;  // in file order
  RecordingProblems problems;
  std::uint64_t rows = 0;  // values.csv rows accepted
};

// The manifest of <folder>/recording.json and the two files' sizes.
std::expected<RecordingInfo, RecordingError> read_recording_info(const std::filesystem::path& folder);

// The recording folders of a recordings folder one by one, in the order the system lists them;
// a folder that is not a recording is left out with a debug line "not a recording".
class RecordingListing {
 public:
  explicit RecordingListing(const std::filesystem::path& root);
  std::optional<RecordingInfo> next();

 private:
  std::filesystem::directory_iterator it_;
};
std::optional<RecordingInfo> next_opc_recording(RecordingListing& listing);

// Every recording under `root`, newest `started_ms` first, equal ones by folder path; an
// unreadable root gives an empty list.
std::vector<RecordingInfo> list_opc_recordings(const std::filesystem::path& root);

// One recording folder whole.
std::expected<OpenedRecording, RecordingError> open_opc_recording(const std::filesystem::path& folder);

}  // namespace opc
