/*
 * Writes saved profiles out as exchange records and turns such records back into saved
 * connections. On export each profile goes through the store's own JSON writer and comes back as
 * one compact object. The preview and the import read a record through the same function, so an
 * entry has to pass the name and URL checks a second time when it is imported. Failures travel as
 * text in the unexpected value, and the import touches the store only after those checks have
 * passed.
 */
#include "actions/exchange.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "korv/connection_records.hpp"
#include "model/texts.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string profile_entry_json(const Profile& profile) {
  // The flag is cleared on a copy, so the store's profile keeps its own.
  Profile clone = profile;
  clone.password_missing = false;
  // The store's own writer, its one profile taken out of the array and stripped of its id.
  std::string text = "{\n";
  // The writer adds a "profiles" member without the enclosing braces, so they are put around it
  // here to make the text parse.
  serialize_profiles(text, std::span<const Profile>(&clone, 1), 1);
  text += "\n}";
  // With exceptions turned off, bad JSON gives a discarded value, which the next line turns into
  // "{}".
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.contains("profiles") || doc["profiles"].empty()) return "{}";
  nlohmann::json entry = doc["profiles"][0];
  entry.erase("id");
  return entry.dump();
}

std::vector<korv::ConnectionRecord> export_entries(const ConnectionStore& store) {
  return korv::connection_records(korv::kind_opcua, store.profiles,
                                  [](const Profile& p) -> std::optional<std::string> { return profile_entry_json(p); });
}

std::expected<Profile, std::string> read_import_profile(std::string_view text) {
  auto profile = read_profile_text(text);
  if (!profile) return std::unexpected("not a server profile: " + profile.error());
  // Trimming serves this test alone: "  " is refused, while " Pump " passes and keeps its spaces.
  if (trimmed(profile->name).empty()) return std::unexpected(std::string("no name"));
  if (!profile->url.starts_with("opc.tcp://")) return std::unexpected(profile->url + " is not an opc.tcp:// URL");
  return profile;
}

std::expected<korv::AcceptedConnection, std::string> check_entry(const korv::ConnectionRecord& record) {
  auto profile = read_import_profile(record.fields_json);
  if (!profile) return std::unexpected(profile.error());
  std::optional<std::string> note;
  if (std::holds_alternative<UserNameLogin>(profile->login))
    note = "its password is not in the file: Connect asks for it";
  return korv::accepted_connection(record, profile->name, profile->url, std::move(note));
}

std::expected<std::string, std::string> import_entry(ConnectionStore& store, const korv::AcceptedConnection& accepted,
                                                     const std::vector<std::string>& shell_site_names,
                                                     const std::vector<std::string>& reserved_ids,
                                                     std::string_view site) {
  auto profile = read_import_profile(accepted.record.fields_json);
  if (!profile) return std::unexpected(profile.error());
  store.sites = shell_site_names;
  profile->id = opc_unique_connection_id(profile->name, store.profiles, reserved_ids);
  if (!site.empty()) profile->site = std::string(site);
  profile->password_missing = std::holds_alternative<UserNameLogin>(profile->login);
  // A certificate trust noted in the entry is not carried over to the new connection.
  profile->last_trusted_thumbprint.reset();
  profile->last_trusted_on.reset();
  // Copied out first, because the save below moves the profile away.
  const std::string id = profile->id;
  if (auto saved = store_save_profile(store, std::move(*profile)); !saved) return std::unexpected(saved.error());
  return id;
}

}  // namespace opc::ui
