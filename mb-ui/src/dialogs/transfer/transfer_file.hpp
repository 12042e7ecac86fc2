#pragma once
// The transfer file: the "Mb Vantry Connections" file (version 1) that carries saved Modbus
// connections between machines, read into entries and written from them.
//
// Written form: two spaces per level, "type", "version" and "connections" in that order, every
// object inside a connection with its keys in ascending byte order, no line feed at the end.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/entries.hpp"

namespace mb::ui {

inline constexpr std::string_view transfer_file_type = "Mb Vantry Connections";

// The file text of these connection objects.
std::string transfer_file_text(const std::vector<nlohmann::json>& connections);
// The file's entries in file order (value k read at position k), or the text for the user:
// "Not a recognized connections file: …", "Unrecognized file (…)", "This file is version 2, …".
std::expected<std::vector<EntryResult>, std::string> read_transfer_text(std::string_view text);

}  // namespace mb::ui
