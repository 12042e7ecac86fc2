#pragma once
// Building the exchange file from every protocol's exported connections, and turning a file
// that was read into an import plan, one row per entry, that the import and export dialog shows
// and carries out.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/transfer/connections_file.hpp"
#include "frame/transfer/import_plan.hpp"
#include "korv/records.hpp"
#include "registry/registry.hpp"

namespace korvel {

class App;

struct ConnectionsExport {
  std::string text;
  std::size_t count = 0;  // entries in the file
};

// The exchange file of every front end's exported connections, in registry order, with the
// project's sites that they use. An exported record that is not a JSON object is logged and
// left out.
std::expected<ConnectionsExport, std::string> build_connections_export(const Registry& registry,
                                                                       const std::vector<korv::Site>& project_sites);
std::expected<ConnectionsExport, std::string> build_connections_export(const App& app);

// The record a front end judges for an entry: its kind, the common fields when the object
// carries them as texts, and the object's JSON text.
korv::ConnectionRecord import_record(korv::ProtocolKind kind, const nlohmann::json& connection);

ImportPlan plan_connections_import(const Registry& registry, std::filesystem::path path, ConnectionsFile file);
ImportPlan plan_connections_import(const App& app, std::filesystem::path path, ConnectionsFile file);

// Builds the export and writes it atomically to `path`; the error is the text to show.
std::expected<ExportDone, std::string> export_connections_file(const Registry& registry,
                                                               const std::vector<korv::Site>& project_sites,
                                                               const std::filesystem::path& path,
                                                               const std::optional<std::filesystem::path>& home);
std::expected<ExportDone, std::string> export_connections_file(const App& app, const std::filesystem::path& path);
// Reads the file and plans its import; "{path}: {system error}" when it cannot be read, else
// the reader's error.
std::expected<ImportPlan, std::string> import_connections_file(const Registry& registry,
                                                               const std::filesystem::path& path);
std::expected<ImportPlan, std::string> import_connections_file(const App& app, const std::filesystem::path& path);

}  // namespace korvel
