#pragma once
// The OPC UA entries of the connections exchange file: one compact profile per saved
// connection (no id, no password), the check of an entry with its preview, and its import as
// a new saved connection under a fresh id.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "model/store_edits.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {

// The profile's entry text: the store's JSON form without "id", password_missing false,
// compact with sorted keys.
std::string profile_entry_json(const Profile& profile);

std::vector<korv::ConnectionRecord> export_entries(const ConnectionStore& store);

// The profile of an entry, or "not a server profile: …", "no name" or "… is not an opc.tcp:// URL".
std::expected<Profile, std::string> read_import_profile(std::string_view text);

// The preview of an entry: the URL, and the password note of a user-name login.
std::expected<korv::AcceptedConnection, std::string> check_entry(const korv::ConnectionRecord& record);

// Saves the entry as a new connection: the store takes the shell's site names, the profile a
// fresh id, and a user-name login is marked as having no password. `site` is the site's name
// to file it under (empty: the entry's own).
std::expected<std::string, std::string> import_entry(ConnectionStore& store, const korv::AcceptedConnection& accepted,
                                                     const std::vector<std::string>& shell_site_names,
                                                     const std::vector<std::string>& reserved_ids,
                                                     std::string_view site);

}  // namespace opc::ui
