#pragma once
// Where the Modbus side keeps its files: the Modbus folder (connections, settings, pinned SSH
// host keys), the maps folder and the recordings folder.
#include <filesystem>

#include "korv/config_dir.hpp"

namespace mb::ui {

struct StoreFolders {
  std::filesystem::path modbus;
  std::filesystem::path maps;
  std::filesystem::path recordings;
  bool operator==(const StoreFolders&) const = default;
};

// KORVEL_CONFIG_DIR set (empty: the working folder): <dir>/modbus with maps and recordings
// inside it. Otherwise <config>/modbus, with <data>/modbus/maps and <data>/modbus/recordings.
// Without HOME: ./korvel-data/modbus with maps and recordings inside it.
StoreFolders choose_folders(const korv::EnvLookup& env);

}  // namespace mb::ui
