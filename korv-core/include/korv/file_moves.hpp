#pragma once
// Moving the files with a given name suffix from one folder into another, never replacing a
// file that is already there.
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

}  // namespace korv
