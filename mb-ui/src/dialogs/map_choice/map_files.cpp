// The register-map picker's files, labels and default.
#include "dialogs/map_choice/map_files.hpp"

namespace mb::ui {

// Files and labels grow together, so an index into one serves the other.
MapFileChoices map_file_choices(const MapsIndex& maps) {
  MapFileChoices out;
  for (const auto& [file, entry] : maps) {
    const bool readable = entry.map != nullptr;
    // Taken before the push, the size is this file's index: with a broken first file and a second
    // that parses, it is 1.
    if (readable && !out.first_readable) out.first_readable = out.files.size();
    out.files.push_back(file);
    out.labels.push_back(readable ? file : file + " (not readable)");
  }
  return out;
}

std::string map_file_label(const MapFileChoices& choices, std::string_view file, std::string_view none) {
  if (file.empty()) return std::string(none);
  for (std::size_t i = 0; i < choices.files.size(); ++i) {
    if (choices.files[i] == file) return choices.labels[i];
  }
  // A file the folder no longer has still shows under its bare name.
  return std::string(file);
}

std::string default_map_file(const MapFileChoices& choices) {
  return choices.first_readable ? choices.files[*choices.first_readable] : std::string();
}

}  // namespace mb::ui
