/*
 * Carries connections between the registry and the exchange file. Export gathers each front end's
 * records, keeps the project sites they use, and writes the text to disk. Import reads a file, has
 * the front end of each entry's protocol judge it, and stops at a plan: the registry is taken as
 * const and no connection is added here. The overloads taking an App only pass on its registry,
 * sites and home folder.
 */
#include "frame/transfer/exchange.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "app.hpp"
#include "app/crash.hpp"
#include "korv/protocol_name.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "korv/log.hpp"

namespace korvel {
namespace {

using json = nlohmann::json;

constexpr const char* log_target = "korvel::frame::transfer";

// A missing field, one of another type and an empty text all come back empty, so callers cannot
// tell them apart.
std::string text_field(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}


}  // namespace

std::expected<ConnectionsExport, std::string> build_connections_export(const Registry& registry,
                                                                       const std::vector<korv::Site>& project_sites) {
  std::vector<ExportEntry> entries;
  std::unordered_set<std::string> used_sites;
  for (const auto& fe : registry.front_ends) {
    const korv::ProtocolKind kind = fe->kind();
    for (const auto& record : fe->export_connections()) {
      // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
      // catches along with arrays and plain values.
      json object = json::parse(record.fields_json, nullptr, false);
      if (object.is_discarded() || !object.is_object()) {
        // The entry's content is never logged: it may hold addresses or user names.
        korv::log_warn(log_target, "a protocol exported an entry that is not a JSON object", {{"conn", record.id}});
        continue;
      }
      // A record whose id the registry does not index is still exported; it just adds no site.
      if (registry.index.contains(record.id)) {
        if (const korv::ConnectionEntry* entry = registry.entry(record.id); entry != nullptr && !entry->site.empty())
          used_sites.insert(entry->site);
      }
      entries.push_back({kind, std::move(object)});
    }
  }
  // Walking the project's list keeps its order and lists a site once however many connections
  // share it. A used id that the project lacks adds nothing.
  std::vector<korv::Site> sites;
  for (const auto& site : project_sites)
    if (used_sites.contains(site.id)) sites.push_back(site);
  ConnectionsExport out;
  // Skipped records are not counted: five records with one unreadable give 4.
  out.count = entries.size();
  out.text = write_connections_text(entries, sites);
  return out;
}

std::expected<ConnectionsExport, std::string> build_connections_export(const App& app) {
  return build_connections_export(app.registry, app.project.project.sites);
}

korv::ConnectionRecord import_record(korv::ProtocolKind kind, const json& connection) {
  korv::ConnectionRecord record;
  record.kind = kind;
  record.id = text_field(connection, "id");
  record.name = text_field(connection, "name");
  record.site = text_field(connection, "site");
  // The whole object is kept, including the fields copied above and those this code does not know,
  // so the front end can judge all of it.
  record.fields_json = connection.dump(-1, ' ', false, json::error_handler_t::replace);
  return record;
}

// Each entry adds exactly one row and one item, so the same index serves `rows`, `items` and
// `selection`. An entry that cannot be used has an error in its row and an empty item.
ImportPlan plan_connections_import(const Registry& registry, std::filesystem::path path, ConnectionsFile file) {
  ImportPlan plan;
  plan.path = std::move(path);
  plan.sites = std::move(file.sites);
  for (auto& entry : file.entries) {
    ImportRow row;
    std::optional<ImportItem> item;
    if (!entry) {
      row.error = std::move(entry.error());
    } else {
      const korv::ProtocolKind kind = entry->kind;
      const std::string_view label = korv::protocol_name(kind);
      // The item stores this position rather than a pointer, so the plan holds only while the
      // registry's front ends keep their order.
      std::optional<std::size_t> index;
      for (std::size_t i = 0; i < registry.front_ends.size(); ++i) {
        if (registry.front_ends[i]->kind() == kind) {
          index = i;
          break;
        }
      }
      if (!index) {
        row.error = fmt::format("{} is not in this build", label);
      } else {
        korv::ConnectionRecord record = import_record(kind, entry->connection);
        auto judged = registry.front_ends[*index]->check_import(record);
        if (!judged) {
          row.error = fmt::format("{}: {}", label, judged.error());
        } else {
          row.kind = kind;
          row.name = judged->record.name;
          row.summary = judged->summary;
          row.note = judged->note;
          // Compared by protocol and exact name, using the name the front end returned, not the
          // id. A saved OPC UA "Pump" does not mark a Modbus "Pump", and two entries of that name
          // in one file are not compared with each other.
          for (const auto& saved : registry.entries) {
            if (saved.kind == kind && saved.name == row.name) {
              row.already_saved = true;
              break;
            }
          }
          // The moves come last because the row above still copies its texts from `judged`. The
          // item carries the file's own JSON beside the judged record.
          item = ImportItem{*index, std::move(record.fields_json), std::move(*judged)};
        }
      }
    }
    plan.rows.push_back(std::move(row));
    plan.items.push_back(std::move(item));
  }
  // An entry already saved starts unselected but keeps its row and item.
  for (std::size_t i = 0; i < plan.rows.size(); ++i)
    if (importable(plan.rows[i]) && !plan.rows[i].already_saved) plan.selection.insert(i);
  return plan;
}

ImportPlan plan_connections_import(const App& app, std::filesystem::path path, ConnectionsFile file) {
  return plan_connections_import(app.registry, std::move(path), std::move(file));
}

std::expected<ExportDone, std::string> export_connections_file(const Registry& registry,
                                                               const std::vector<korv::Site>& project_sites,
                                                               const std::filesystem::path& path,
                                                               const std::optional<std::filesystem::path>& home) {
  // Built in full before the path is touched, so a failed build writes nothing.
  auto built = build_connections_export(registry, project_sites);
  if (!built) return std::unexpected(std::move(built.error()));
  if (auto written = korv::write_text_file(path, built->text); !written)
    return std::unexpected(fmt::format("{}: {}", path.string(), written.error().message()));
  return ExportDone{built->count, tilde_path(path, home)};
}

std::expected<ExportDone, std::string> export_connections_file(const App& app, const std::filesystem::path& path) {
  return export_connections_file(app.registry, app.project.project.sites, path, app.env.home);
}

// Fails only when the file cannot be read or is refused as a whole. Unusable entries still give a
// plan, with the reason in their rows.
std::expected<ImportPlan, std::string> import_connections_file(const Registry& registry,
                                                               const std::filesystem::path& path) {
  auto text = korv::read_whole_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto file = read_connections_file(*text);
  if (!file) return std::unexpected(std::move(file.error()));
  return plan_connections_import(registry, path, std::move(*file));
}

std::expected<ImportPlan, std::string> import_connections_file(const App& app, const std::filesystem::path& path) {
  return import_connections_file(app.registry, path);
}

}  // namespace korvel
