// Reading the connections file: the whole text on korv's strict JSON tree, then the envelope
// and its profiles; the first fault refuses the file.
#include <array>
#include <system_error>

#include "korv/json/record.hpp"
#include "korv/read_file.hpp"
#include "store/connections_file.hpp"
#include "store/profile_reader.hpp"

namespace mqtt::ui {
namespace {

namespace json = korv::json;

constexpr std::array<std::string_view, 2> envelope_keys = {"version", "connections"};

}  // namespace

json::Result<std::vector<MqttProfile>> read_connections_text(std::string_view text) {
  auto tree = json::parse_tree(text, {.max_depth = connections_max_depth, .keys_repeat = true});
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto record = json::Record::open(*tree, "struct MqttConnectionsFile", envelope_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  json::Fields f(*record);
  (void)f.required(0, json::read_u32);  // the format version is read but not acted on
  auto profiles = f.required(1, read_profile_list_json);
  if (f.error) return std::unexpected(std::move(*f.error));
  return profiles;
}

ReadConnections read_connections_json(const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  std::error_code ec;
  if (std::filesystem::symlink_status(*path, ec).type() == std::filesystem::file_type::not_found) return {};
  auto text = korv::read_whole_file(*path);
  if (!text) return {{}, std::move(text.error())};
  auto profiles = read_connections_text(*text);
  if (!profiles) return {{}, path->string() + ": " + profiles.error().text(*text)};
  return {std::move(*profiles), std::nullopt};
}

}  // namespace mqtt::ui
