#pragma once
// The text of a map file in the last git commit of the repository that holds its folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mb::ui {

inline constexpr std::chrono::milliseconds git_show_head_limit{5000};

// Runs `git -C <folder> show HEAD:./<file>` (no shell, no input, no terminal prompt, the
// caller's GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE left out) and gives its output with each
// invalid UTF-8 sequence replaced by U+FFFD; nothing when git is missing, fails, exits non-zero
// or is still running after `limit` (it is then killed).
std::optional<std::string> git_show_head(const std::filesystem::path& folder, std::string_view file_name,
                                         std::chrono::milliseconds limit = git_show_head_limit);

}  // namespace mb::ui
