/*
 * Accepts names usable as one path component; length 3 keeps the NUL.
 */
#include "mb/map_file_name.hpp"

namespace mb {

bool is_map_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace mb
