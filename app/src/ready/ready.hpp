#pragma once
// The ready file: five bytes written once, after the first frame, so that whoever started
// the program (a test, a script) knows the window is up.
#include <filesystem>
#include <optional>

namespace korvel {

// KORVEL_READY_FILE when it is set and not empty.
std::optional<std::filesystem::path> ready_file_from_env();

// Writes "ready" to the path; the folder must exist already. A failure is logged as a warning
// under "korvel::ready" and nothing else happens.
void write_ready_file(const std::filesystem::path& path);

}  // namespace korvel
