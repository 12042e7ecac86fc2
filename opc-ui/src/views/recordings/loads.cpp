/*
 * Gives a recording name its one entry in the map: a running load, or a failure with its text.
 * Refusals are stored too, so a later call with the same name returns at once.
 */
#include "views/recordings/loads.hpp"

namespace opc::ui {

bool recording_folder_name_ok(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // `recordings_folder / name` would drop the folder for a name that starts with "/", and a name
  // of several parts could climb out through "..".
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void spawn_recording_load(LoadedRecordings& loads, const std::filesystem::path& recordings_folder,
                          const std::string& name, std::function<void()> repaint, const RecordingLoadStarter& start) {
  if (loads.contains(name)) return;
  // Names come back from tabs a project file restores: only a plain folder name is read.
  if (!recording_folder_name_ok(name)) {
    loads.emplace(name, RecordingFailed{std::string(not_a_recording_folder)});
    return;
  }
  if (recordings_folder.empty()) {
    loads.emplace(name, RecordingFailed{std::string(no_recordings_folder)});
    return;
  }
  auto started = start ? start(recordings_folder / name, std::move(repaint))
                       : opc::ui::spawn_recording_load(recordings_folder / name, std::move(repaint));
  if (started) {
    loads.emplace(name, RecordingLoading{std::move(*started)});
  } else {
    loads.emplace(name, RecordingFailed{std::string(reader_did_not_start) + started.error()});
  }
}

}  // namespace opc::ui
