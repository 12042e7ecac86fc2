#pragma once
// A new folder of this run's own under the system's temporary folder (or a given parent),
// readable by this user only.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korv {

// Makes "<parent>/<prefix>XXXXXX" with a fresh random tail, mode 0700, never an existing
// folder another user may have made first; the parent is $TMPDIR's (else /tmp) when empty.
// The error is the system's reason ("Permission denied"); each caller says what it does then.
std::expected<std::filesystem::path, std::string> make_private_folder(std::string_view prefix,
                                                                       const std::filesystem::path& parent = {});

}  // namespace korv
