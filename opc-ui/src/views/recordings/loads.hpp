#pragma once
// The start of a recording's load for its page: one "opc-recording-load" worker per folder name
// opened and not closed since, the name checked to be one folder inside the recordings folder.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "views/recordings/list.hpp"

namespace opc::ui {

inline constexpr std::string_view not_a_recording_folder = "not a recording folder name";
inline constexpr std::string_view reader_did_not_start = "the reader did not start: ";
inline constexpr std::string_view no_recordings_folder = "there is no recordings folder this run";

// Starts the worker that loads a recording folder; the system's text when it cannot start.
using RecordingLoadStarter = std::function<std::expected<Receiver<RecordingLoad>, std::string>(
    std::filesystem::path folder, std::function<void()> repaint)>;

// A name that stands for one folder of the recordings folder: not empty, ".", "..", and
// without "/" or NUL.
bool recording_folder_name_ok(std::string_view name);

// Nothing when the name has an entry already (in any state, so a failed load is not retried);
// else the entry: Loading with the worker's receiver, or Failed with "the reader did not start:
// " and the system's text, or "not a recording folder name" (nothing read) for any other name,
// or "there is no recordings folder this run" when the folder is empty.
void spawn_recording_load(LoadedRecordings& loads, const std::filesystem::path& recordings_folder,
                          const std::string& name, std::function<void()> repaint,
                          const RecordingLoadStarter& start = {});

}  // namespace opc::ui
