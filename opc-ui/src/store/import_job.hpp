#pragma once
// The import of an export file, the body of an "opc-job" thread: reads the file, checks it and
// sends exactly one outcome, then asks for a repaint. It never touches the store.
#include <filesystem>
#include <functional>

#include "module/channel.hpp"
#include "store/connection_files.hpp"

namespace opc::ui {

// The default name of the export file.
inline constexpr std::string_view export_file_name = "opc-ui-connections.json";

// The file's outcome: the read error's own text for a file that cannot be read as UTF-8, else
// the checks of read_export_text.
ImportOutcome read_export_outcome(const std::filesystem::path& path);

void read_export_file(std::filesystem::path path, Sender<ImportOutcome> sender, std::function<void()> repaint);

}  // namespace opc::ui
