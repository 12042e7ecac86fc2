#pragma once
// The user's Downloads folder, where every export of the workbench is written.
#include <filesystem>
#include <optional>
#include <string_view>

#include "korv/config_dir.hpp"

namespace korv {

// XDG_DOWNLOAD_DIR of "$XDG_CONFIG_HOME/user-dirs.dirs" (else "~/.config/user-dirs.dirs"),
// with "$HOME" expanded, when it names a folder; else "$HOME/Downloads" when it is a folder;
// else the temporary folder.
std::filesystem::path downloads_folder(const EnvLookup& env);
std::filesystem::path downloads_folder();

// The value of XDG_DOWNLOAD_DIR in the text of a user-dirs.dirs file, "$HOME" expanded to
// `home`; none when the file does not set it. Never expands anything else.
std::optional<std::filesystem::path> user_dirs_download(std::string_view text, const std::filesystem::path& home);

}  // namespace korv
