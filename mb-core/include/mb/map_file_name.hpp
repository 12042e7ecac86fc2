#pragma once
// The one rule for the name of a register map file in the maps folder.
#include <string_view>

namespace mb {

// A plain file name: not empty, not "." or "..", and without "/", "\" or NUL, so joining it to
// the maps folder can never name a file elsewhere.
bool is_map_file_name(std::string_view name);

}  // namespace mb
