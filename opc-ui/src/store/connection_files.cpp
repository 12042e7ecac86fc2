// Reading the workspace file and the export file from their text.
#include <array>

#include <fmt/format.h>

#include "korv/json/limited.hpp"
#include "korv/json/record.hpp"
#include "store/connection_files.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

namespace json = korv::json;

// The position of a key is the index read_workspace_text passes to or_default: 0 version, 1 sites,
// 2 profiles. Reordering the keys means changing those calls too.
constexpr std::array<std::string_view, 3> file_keys = {"version", "sites", "profiles"};
// "format" comes first here, so the other indices are one higher than in file_keys: version is 1
// and profiles is 3.
constexpr std::array<std::string_view, 4> export_keys = {"format", "version", "sites", "profiles"};
constexpr std::string_view export_format = "opc-ui-connections";
constexpr std::string_view not_a_file = "not a connections file: ";

// Holds only what the import goes on to use; the format and the sites are read and then dropped.
struct ExportFile {
  std::uint32_t version = 1;
  std::vector<Profile> profiles;
};

// The format and sites results are thrown away, but reading them still lets a fault in either
// reach f.error and refuse the file.
json::Result<ExportFile> read_export_record(const json::Value& tree) {
  auto record = json::Record::open(tree, "struct Export", export_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  json::Fields f(*record);
  (void)f.or_default(0, std::string(export_format), json::read_string);
  ExportFile file;
  file.version = f.or_default(1, connections_file_version, json::read_u32);
  (void)f.or_default(2, std::vector<std::string>{}, read_string_list);
  file.profiles = f.or_default(3, std::vector<Profile>{}, profiles_from_json_value);
  // One check after the last read covers all four fields; `file` must not be used before it.
  if (f.error) return std::unexpected(std::move(*f.error));
  return file;
}

// The parsed text, with a key given twice taking its last value: the strict tree refuses a
// repeated key, so such a text is parsed by nlohmann's own reader (which keeps the last one) and
// converted; its values then carry no position, which the import does not show anyway.
std::expected<json::Value, std::string> parse_import_text(std::string_view text) {
  auto tree = json::parse_tree(text, {.max_depth = profile_max_depth});
  if (tree) return std::move(*tree);
  // The fallback hangs on the wording of the parser's message. If that text changed, a repeated
  // key would be refused like any other syntax fault.
  if (!tree.error().message.starts_with("duplicate field")) return std::unexpected(tree.error().text(text));
  auto value = json::parse_limited(text, profile_max_depth);
  if (!value) {
    return std::unexpected(value.error().too_deep ? std::string("recursion limit exceeded") : value.error().message);
  }
  auto converted = json::from_nlohmann(*value, {.max_depth = profile_max_depth});
  if (!converted) return std::unexpected(converted.error().message);
  return std::move(*converted);
}

}  // namespace

// The version is read but not judged here; load_workspace_file compares it with
// connections_file_version.
std::expected<WorkspaceFile, std::string> read_workspace_text(std::string_view text) {
  auto tree = json::parse_tree(text, {.max_depth = profile_max_depth});
  if (!tree) return std::unexpected(tree.error().text(text));
  auto record = json::Record::open(*tree, "struct File", file_keys);
  if (!record) return std::unexpected(record.error().text(text));
  json::Fields f(*record);
  WorkspaceFile file;
  file.version = f.or_default(0, connections_file_version, json::read_u32);
  file.sites = f.or_default(1, std::vector<std::string>{}, read_string_list);
  file.profiles = f.or_default(2, std::vector<Profile>{}, profiles_from_json_value);
  if (f.error) return std::unexpected(f.error->text(text));
  return file;
}

ImportOutcome read_export_text(std::string_view text) {
  auto tree = parse_import_text(text);
  if (!tree) return std::unexpected(std::string(not_a_file) + tree.error());
  // The kind is tested before the lookup, so a text such as `[1, 2]` ends in the file type message
  // below.
  const json::Value* format = tree->kind == json::Value::Kind::Object ? tree->find("format") : nullptr;
  if (format == nullptr || format->kind != json::Value::Kind::String || format->string != export_format) {
    return std::unexpected(std::string("not an Korvel OPC UA connections file"));
  }
  auto file = read_export_record(*tree);
  if (!file) return std::unexpected(std::string(not_a_file) + file.error().message);
  // Version 2 is refused while 0 and 1 pass. This comes after the records are read, so a newer
  // file whose records do not read reports that fault instead of its version.
  if (file->version > connections_file_version) {
    return std::unexpected(fmt::format("the file is version {}, this Korvel reads up to {}", file->version,
                                       connections_file_version));
  }
  std::vector<Profile> kept;
  for (Profile& p : file->profiles) {
    // Only empty ids are dropped; profiles that share an id all stay in the outcome.
    if (!p.id.empty()) kept.push_back(std::move(p));
  }
  return kept;
}

}  // namespace opc::ui
