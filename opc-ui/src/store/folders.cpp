/*
 * Derives the front end's file locations from korv's configuration folder rule by joining paths,
 * without touching the disk.
 */
#include "store/folders.hpp"

namespace opc::ui {

// A missing folder is passed on as none, so the path functions below are only reached with real
// folders.
std::optional<OpcFolders> opc_folders_from(const std::optional<korv::ConfigDir>& dir) {
  if (!dir) return std::nullopt;
  return OpcFolders{dir->config / "opcua", dir->data};
}

std::optional<OpcFolders> opc_config_folders(const korv::EnvLookup& env) {
  return opc_folders_from(korv::compute_config_dir(env));
}

std::filesystem::path settings_file_path(const OpcFolders& f) { return f.opc_dir / "settings.json"; }
std::filesystem::path workspace_file_path(const OpcFolders& f) { return f.opc_dir / "workspace.json"; }
std::filesystem::path pki_folder_path(const OpcFolders& f) { return f.data_dir / "pki"; }
std::filesystem::path recordings_folder_path(const OpcFolders& f) { return f.data_dir / "recordings"; }

}  // namespace opc::ui
