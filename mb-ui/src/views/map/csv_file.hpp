#pragma once
// A map's register list exchanged as a CSV file: the export written atomically, the import
// all or nothing, both reporting through the editor's notice.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <expected>

#include "views/map/editor_state.hpp"

namespace mb::ui {

// How the editor shows a path: "~/" and the rest inside the folder HOME names, else in full.
std::string display_path(const std::filesystem::path& path);

// Writes a file whole or not at all (korv::write_text_file by default).
using TextWriter = std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>;

void export_map_csv_file(NoticeSlot& notice, const MapEditorState& state, const std::filesystem::path& path,
                         const TextWriter& writer = {});

// Replaces the working map's registers with the file's rows when every row reads. With a fixed
// exchange folder, a missing file says where to put it.
void import_map_csv_file(NoticeSlot& notice, MapEditorState& state, const std::filesystem::path& path,
                         std::optional<std::filesystem::path> fixed_folder = std::nullopt);

}  // namespace mb::ui
