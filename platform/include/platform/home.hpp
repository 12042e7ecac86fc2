#pragma once
// The user's home folder, from HOME.
#include <optional>
#include <string>

namespace platform {

// The value of HOME when it is set and absolute; nullopt otherwise.
std::optional<std::string> home_folder();

}  // namespace platform
