#pragma once
// The maps folder's files as a register-map picker offers them: in byte order, a file that does
// not parse marked as not readable and never taken as the default.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace mb::ui {

struct MapFileChoices {
  std::vector<std::string> files;   // the file names, in the index's order
  std::vector<std::string> labels;  // what the picker lists: the name, "(not readable)" after a broken one
  std::optional<std::size_t> first_readable;
};
MapFileChoices map_file_choices(const MapsIndex& maps);
// The picker's text for `file`: its label, or `none` when empty.
std::string map_file_label(const MapFileChoices& choices, std::string_view file, std::string_view none);
// The default a new device takes: the first file that parses; empty when none does.
std::string default_map_file(const MapFileChoices& choices);

}  // namespace mb::ui
