#pragma once
// The recordings view's model: the sessions of the recordings folder (paired readings and
// frame files, their connection and start), the scan with its line cache, the search for a
// hex frame in a frame log, and the delete that a confirmation waits for.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "module/workers.hpp"

namespace mb::ui {

struct SessionFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
  std::optional<std::int64_t> modified;  // seconds since 1970
  bool operator==(const SessionFile&) const = default;
};

struct RecordingSession {
  std::optional<std::int64_t> name_time;  // the name's "YYYYMMDD-HHMMSS", as if UTC
  std::string name;
  std::optional<std::string> connection;
  std::optional<SessionFile> readings;
  std::optional<SessionFile> frames;
  bool operator==(const RecordingSession&) const = default;
};

// The session a delete confirmation is for: its name and files, never a list position, so a
// list that changes while the dialog is open cannot shift it onto another session.
struct PendingDelete {
  std::string name;
  std::optional<std::filesystem::path> readings;
  std::optional<std::filesystem::path> frames;
  std::uint64_t size = 0;
};

using LineKey = std::tuple<std::string, std::uint64_t, std::int64_t>;  // path, size, modified
// Counts a file's lines; the real one reads it in 64 KiB blocks.
using LineCounter = std::function<std::uint64_t(const std::filesystem::path&)>;
std::uint64_t count_file_lines(const std::filesystem::path& path);

struct RecordingsViewState {
  std::optional<PendingDelete> pending_delete;
  std::vector<RecordingSession> sessions;
  std::optional<std::string> scan_error;
  std::optional<std::string> select_name;
  std::map<LineKey, std::uint64_t> line_cache;
  std::size_t selected = 0;
  bool scanned = false;
  bool was_recording = false;
};

// The longest id of `ids` that begins `name`, followed by nothing, '-' or '_'.
std::optional<std::string> session_connection(std::string_view name, const std::vector<std::string>& ids);
// The start written at the end of a base name ("…-20240307-090512"), as seconds as if UTC.
std::optional<std::int64_t> session_name_time(std::string_view name);
// Scans the folder and its direct sub-folders into the state (sessions newest first).
void scan_recordings_folder(RecordingsViewState& state, const std::filesystem::path& folder,
                            const std::vector<std::string>& ids, const LineCounter& count = count_file_lines);
// The front end's scanner for the shell's recordings list, over the same scan.
RecordingsScanner folder_recordings_scanner();

// Reads (the readings file's lines less its header) and frames (the frame log's lines).
std::uint64_t session_reads(const RecordingSession& s);
std::uint64_t session_frames(const RecordingSession& s);
std::uint64_t session_size(const RecordingSession& s);
// The first hex frame of a frame log's text: a line's longest run of at least four two-digit
// hex tokens, the text after a '<' preferred.
std::optional<std::string> find_hex_frame(std::string_view text);
// Removes the session's files; the first failure's text when one could not be removed.
std::optional<std::string> delete_session_files(const PendingDelete& pending);

}  // namespace mb::ui

// ---- The view ------------------------------------------------------------------------------

#include "views/common/workspace.hpp"

namespace mb::ui {

// The connection label of an id: its name in the engine's list, else among the saved
// profiles, else the id.
std::string connection_label(const ModbusViewContext& ctx, std::string_view id);
// Rescans the store's recordings folder into the state with the saved and the engine's ids.
void rescan_recordings(const ModbusViewContext& ctx, RecordingsViewState& state);
// One frame of the recordings view: banner, header, list, inspector and delete confirmation.
// An "Open in decoder" asks for the hex it found through `open_decoder`.
void mb_recordings_view(ModbusViewContext& ctx, RecordingsViewState& state, std::optional<std::string>& open_decoder);

}  // namespace mb::ui
