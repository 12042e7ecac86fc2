// Exchange-file entries.
#include "store/exchange.hpp"

#include <algorithm>

#include "korv/text/unicode.hpp"
#include "store/connection_id.hpp"
#include "store/connections_file.hpp"
#include "store/profile_json.hpp"
#include "store/profile_reader.hpp"

namespace mqtt::ui {

std::vector<korv::ConnectionRecord> export_connections(const std::vector<MqttProfile>& profiles) {
  std::vector<korv::ConnectionRecord> records;
  for (const MqttProfile& profile : profiles) {
    if (profile.sim) continue;
    // nlohmann::json's objects keep their keys sorted byte for byte, nested ones too.
    nlohmann::json fields = profile_json(profile);
    fields.erase("id");
    korv::ConnectionRecord record;
    record.kind = korv::kind_mqtt;
    record.id = profile.id;
    record.name = profile.name;
    record.site = profile.site;
    record.fields_json = fields.dump();
    records.push_back(std::move(record));
  }
  return records;
}

std::expected<MqttProfile, std::string> read_import_entry(std::string_view entry_json) {
  auto value = korv::json::parse_tree(entry_json, {.max_depth = connections_max_depth});
  if (!value) return std::unexpected("not a broker profile: " + value.error().text(entry_json));
  if (value->kind == korv::json::Value::Kind::Object) {
    // The id is the importer's to give, and a password is never read from an exchange file.
    std::erase_if(value->members, [](const korv::json::Member& m) { return m.key == "password"; });
    korv::json::Value empty;
    empty.kind = korv::json::Value::Kind::String;
    auto id = std::ranges::find(value->members, "id", &korv::json::Member::key);
    if (id != value->members.end()) id->value = std::move(empty);
    else value->members.push_back({"id", std::nullopt, std::move(empty)});
  }
  auto profile = read_profile(*value);
  if (!profile) return std::unexpected("not a broker profile: " + profile.error().text(entry_json));
  if (korv::text::trim_white_space(profile->name).empty()) return std::unexpected(std::string("no name"));
  if (profile->sim) return std::unexpected(std::string("the bench simulator is this machine's own"));
  if (!profile->url.starts_with("mqtt://") && !profile->url.starts_with("mqtts://")) {
    return std::unexpected(profile->url + " is not an mqtt:// or mqtts:// URL");
  }
  return std::move(*profile);
}

std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& record) {
  auto profile = read_import_entry(record.fields_json);
  if (!profile) return std::unexpected(std::move(profile.error()));
  korv::AcceptedConnection accepted;
  accepted.record = record;
  accepted.record.name = profile->name;
  accepted.summary = profile->url;
  if (std::holds_alternative<Username>(profile->identity)) {
    accepted.note = "its password is not in the file: Connect asks for it";
  }
  return accepted;
}

std::expected<std::string, std::string> import_connection(std::vector<MqttProfile>& profiles,
                                                          const std::optional<std::filesystem::path>& path,
                                                          std::span<const std::string> ids_in_use,
                                                          std::string_view entry_json, std::string_view site) {
  auto profile = read_import_entry(entry_json);
  if (!profile) return std::unexpected(std::move(profile.error()));
  if (!site.empty()) profile->site = std::string(site);
  profile->id = unique_connection_id(profiles, profile->name, ids_in_use);
  const std::string id = profile->id;
  auto same = std::ranges::find(profiles, id, &MqttProfile::id);
  if (same != profiles.end()) *same = std::move(*profile);
  else profiles.push_back(std::move(*profile));
  if (auto saved = connections_json(profiles, path); !saved) return std::unexpected(std::move(saved.error()));
  return id;
}

}  // namespace mqtt::ui
