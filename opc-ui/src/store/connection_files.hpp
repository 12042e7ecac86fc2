#pragma once
// The two files of saved OPC UA connections read from their text: the workspace file
// ("struct File", read directly with positions; a repeated key fails) and the export file
// (parsed whole first, a repeated key keeps its last value, mapping faults without a position).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/profile.hpp"

namespace opc::ui {

// The newest layout of both files this program reads.
inline constexpr std::uint32_t connections_file_version = 1;

struct WorkspaceFile {
  std::uint32_t version = 1;
  std::vector<std::string> sites;
  std::vector<Profile> profiles;
};

// The text read as a `File`; the fault's text ends with " at line L column C".
std::expected<WorkspaceFile, std::string> read_workspace_text(std::string_view text);

// An import's one outcome: the file's profiles (those with an empty id left out, the others in
// file order) or a complete message for the user.
using ImportOutcome = std::expected<std::vector<Profile>, std::string>;

// The checks of an import on the file's text, in order: the JSON syntax, the file type, the
// records, the version; then the profiles with an empty id are dropped.
ImportOutcome read_export_text(std::string_view text);

}  // namespace opc::ui
