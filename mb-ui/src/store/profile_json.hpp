#pragma once
// connections.json: the saved Modbus connection profiles as one JSON array, written in a fixed
// layout and read back with the first fault named by line and column.
//
// The layout: two spaces per level, keys in the records' declared order, "type" and "method"
// first in their objects, `inter_frame_us`, `ssh` and a device's `interval_ms` left out when
// none, the simulator's `line` written as null when none, no line feed after the closing
// bracket; an empty list is the two bytes "[]". Reading takes keys in any order, skips keys
// outside the tables, fills the defaults, and also takes each record as an array of its
// values in table order.
#include <array>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "korv/json/tree.hpp"
#include "mb/engine/profile.hpp"

namespace mb::ui {

using engine::ConnectionProfile;

// The notation texts of a profile and of the settings, in the order of AddressNotation.
inline constexpr std::array<std::string_view, 3> notation_keys = {"protocol", "one_based", "modicon"};

// The reading limits of the store's files: deeper than any record goes, shallow enough that no
// file can exhaust the stack.
inline constexpr korv::json::ParseOptions store_parse_options{64, "nesting deeper than 64 levels"};

// The whole file text.
std::string connections_json_text(std::span<const ConnectionProfile> profiles);
// Writes the text atomically through "connections.json.tmp" beside `path`.
std::expected<void, std::error_code> write_connections_json(const std::filesystem::path& path,
                                                            std::span<const ConnectionProfile> profiles);
// The profiles in file order, or the first fault as "<message> at line L column C".
std::expected<std::vector<ConnectionProfile>, std::string> read_connections_json(std::string_view text);

// One profile record from a JSON value (a file's or a plain one), for the exchange entries.
korv::json::Result<ConnectionProfile> read_connection_profile(const korv::json::Value& value);

}  // namespace mb::ui
