#pragma once
// Opening a folder in the desktop's file manager.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// Starts `xdg-open` with the folder as its only argument (an argument vector, never a shell)
// and does not wait for it; the child is reaped when it ends. The system's error text when it
// cannot be started.
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace platform
