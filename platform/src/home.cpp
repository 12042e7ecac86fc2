/*
 * Reads HOME and accepts only a value that starts with a slash.
 */
#include "platform/home.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::string(home);
}

}  // namespace platform
