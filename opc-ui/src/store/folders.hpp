#pragma once
// Where the OPC UA front end keeps its files: the folder "opcua" in the configuration folder
// (settings.json, workspace.json) and the data folder (pki, recordings).
#include <filesystem>
#include <optional>

#include "korv/config_dir.hpp"

namespace opc::ui {

struct OpcFolders {
  std::filesystem::path opc_dir;   // the configuration folder followed by "opcua"
  std::filesystem::path data_dir;  // the data folder itself
  bool operator==(const OpcFolders&) const = default;
};

// From korv's configuration folder rule; none when the system has no configuration folder.
std::optional<OpcFolders> opc_folders_from(const std::optional<korv::ConfigDir>& dir);
std::optional<OpcFolders> opc_config_folders(const korv::EnvLookup& env);

std::filesystem::path settings_file_path(const OpcFolders& folders);   // opc_dir/settings.json
std::filesystem::path workspace_file_path(const OpcFolders& folders);  // opc_dir/workspace.json
std::filesystem::path pki_folder_path(const OpcFolders& folders);      // data_dir/pki
std::filesystem::path recordings_folder_path(const OpcFolders& folders);  // data_dir/recordings

}  // namespace opc::ui
