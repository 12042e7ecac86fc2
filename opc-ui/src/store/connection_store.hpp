#pragma once
// The saved OPC UA connections in memory: site names, profiles, the workspace file's path, the
// start-up notice, the saved secrets and the save counter; read once at start, saved whole.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/profile.hpp"
#include "store/saved_secrets.hpp"

namespace opc::ui {

inline constexpr std::string_view no_config_folder_notice =
    "This system has no config folder: connections are not saved.";

struct ConnectionStore {
  std::vector<std::string> sites;
  std::vector<Profile> profiles;
  std::optional<std::filesystem::path> path;  // none: never written
  std::optional<std::string> notice;          // about the start-up read, for the views
  std::optional<std::filesystem::path> kept;  // where an unreadable file was kept aside
  std::shared_ptr<SavedSecrets> secrets;
  std::uint64_t save_count = 0;               // every save request adds one
};

// Appends the name unless the list holds it already under ASCII case folding.
void add_site_name(std::vector<std::string>& sites, std::string_view name);

// The start-up read of the workspace file into an empty store: a missing file leaves it empty;
// a file that cannot be read, does not read or is of a newer version is kept aside
// ("workspace.json.broken-<stamp>") with the notice; a good one is tidied (empty and repeated
// ids dropped, blank sites become "Unsorted").
void load_workspace_file(ConnectionStore& store, const std::filesystem::path& path,
                         std::chrono::system_clock::time_point now);

// Renames the file aside and sets the store's notice.
void set_aside_workspace_file(ConnectionStore& store, const std::filesystem::path& path, const std::string& error,
                              std::chrono::system_clock::time_point now);

// Counts the request; without a path writes nothing; else writes "workspace.json" atomically,
// removing the temporary file (a plain file only) when the write failed.
std::expected<void, std::string> save_connection_store(ConnectionStore& store);

}  // namespace opc::ui
