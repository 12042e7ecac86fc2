#pragma once
// Moving files aside or into another folder, never replacing a file that is already there.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace korv {

// The number of files moved. Folders, links that cannot be followed, names that are not
// UTF-8 and names that exist in the target are skipped; an unlistable source gives 0. The
// errors: creating the target folder, copying a file after a failed rename, deleting the
// source after the copy.
std::expected<std::size_t, std::error_code> move_files_with_suffix(const std::filesystem::path& source,
                                                                   const std::filesystem::path& target,
                                                                   std::string_view suffix);

// Keeps an unreadable file aside before anything replaces it: renames it in its folder to
// "<name>.broken-<YYYYMMDD-HHMMSS>" (`now` in local time), or to that name followed by "-2",
// "-3" … when the name is taken. Never renames over an existing file. Gives the kept path, or
// the rename's error (the file then stays where it was).
std::expected<std::filesystem::path, std::error_code> keep_broken_file(const std::filesystem::path& path,
                                                                       std::chrono::system_clock::time_point now);

}  // namespace korv
