#pragma once
// Connection entries: one saved Modbus connection as the JSON object that leaves this machine
// in an exchange or transfer file, and how such an object is read back into a profile with its
// checks, its summary line and its missing-map warning.
//
// An entry holds every key of connections.json but "id", each object's keys in ascending byte
// order (nlohmann's object is a sorted map), written compactly. Only the transfer file adds
// "ssh_password" and "ssh_key_passphrase" beside the keys; reading takes them out again.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "korv/secrets.hpp"
#include "mb/engine/profile.hpp"

namespace mb::ui {

using engine::ConnectionProfile;

// A plaintext secret carried beside an entry: key "ssh_password" or "ssh_key_passphrase". Its
// value is overwritten when it goes.
struct EntrySecret {
  std::string key;
  std::string value;

  EntrySecret(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  EntrySecret(const EntrySecret&) = default;
  EntrySecret(EntrySecret&&) noexcept = default;
  EntrySecret& operator=(const EntrySecret&) = default;
  EntrySecret& operator=(EntrySecret&&) noexcept = default;
  ~EntrySecret() { korv::wipe_secret(value); }
};

// A profile read from an entry (its id empty, its name as read) with the secrets it carried,
// at most one per key, "ssh_password" first.
struct ReadEntry {
  ConnectionProfile profile;
  std::vector<EntrySecret> secrets;
};
using EntryResult = std::expected<ReadEntry, std::string>;

// The deepest nesting a connection entry or a file of them may have.
inline constexpr std::size_t entry_max_depth = 64;

// The whole text as one JSON value, refused past entry_max_depth levels ("nesting deeper than
// 64 levels") before any tree is built; otherwise the parser's message with its line and column.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

// The entry object of a profile, "id" included.
nlohmann::json to_json_value(const ConnectionProfile& profile);
// The object of a profile as it travels: to_json_value without "id".
nlohmann::json travelling_entry(const ConnectionProfile& profile);
// Compact text: no white space outside strings; a broken UTF-8 sequence becomes U+FFFD.
std::string entry_text(const nlohmann::json& entry);

// Reads one entry at `position` (from 0; it only shapes the texts): the profile and its
// secrets, or the error text ("Entry 3 is not a connection", "\"Boiler\": no name" …).
EntryResult from_json_value(std::size_t position, nlohmann::json value);
// One entry's JSON text, read at position 0; a text that is not one JSON value gives
// "not a connection: " and the parser's message.
EntryResult parse_import_entry(std::string_view text);
// One result per value, value k read at position first + k.
std::vector<EntryResult> read_transfer_entries(const std::vector<nlohmann::json>& values, std::size_t first);

// "8E1": the data bits, the parity letter and the stop bits.
std::string short_text(const engine::LineSettings& line);
// "RTU · /dev/ttyUSB0 · 19200 8E1", "TCP · 10.0.0.5:502 via bastion", "Simulator · serves 127.0.0.1:5020".
std::string transport_summary(const ConnectionProfile& profile);
// The map files the profile's devices and simulator name that `has_map` does not find, as
// "Map a.mbmap.json is not in the maps folder" or "Maps a, b are not in the maps folder";
// none when every one is there.
std::optional<std::string> import_map_warnings(const ConnectionProfile& profile,
                                               const std::function<bool(std::string_view)>& has_map);

// Empties the list (each value overwritten as it goes).
void wipe_entry_secrets(std::vector<EntrySecret>& secrets);

}  // namespace mb::ui
