#pragma once
// MQTT entries of the connections exchange file: exporting the saved profiles, checking an entry
// before the user confirms, and importing it.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// One record per profile without `sim`, in list order: the id and name beside the profile's
// JSON object without "id", compact, keys in byte order. Nothing secret is in a profile.
std::vector<korv::ConnectionRecord> export_connections(const std::vector<MqttProfile>& profiles);

// Reads an entry's JSON text as a profile with an empty id: "id" is emptied and a "password"
// dropped before the profile is read. Refuses a nameless entry, the bench simulator's and a URL
// that is not mqtt:// or mqtts://.
std::expected<MqttProfile, std::string> read_import_entry(std::string_view entry_json);

// The entry accepted as it will be imported: its URL as the summary and, for a user-name
// identity, the note that Connect asks for the password.
std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& record);

// Reads the entry again, gives it an id free among the saved profiles and `ids_in_use` (the
// shell's ids of every protocol), files it under `site` when that is not empty, puts it in the
// list (replacing a profile with that id) and saves the file. The id, or the save's error; the
// profile then stays in the list.
std::expected<std::string, std::string> import_connection(std::vector<MqttProfile>& profiles,
                                                          const std::optional<std::filesystem::path>& path,
                                                          std::span<const std::string> ids_in_use,
                                                          std::string_view entry_json, std::string_view site = {});

}  // namespace mqtt::ui
