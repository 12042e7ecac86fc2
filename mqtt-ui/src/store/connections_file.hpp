#pragma once
// The MQTT connections file, connections.json: its exact text, its atomic save and its strict
// reading.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/json/tree.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// "<config>/mqtt/connections.json"; none without a configuration directory.
std::optional<std::filesystem::path> connections_path(const std::optional<korv::ConfigDir>& dir = korv::config_dir());

// The file's text: {"version": 1, "connections": [...]} with every key of every profile in
// its fixed order, two blanks of indentation per level, no line feed after the last "}".
std::string connections_json_text(const std::vector<MqttProfile>& profiles);

// Saves the list: creates the folder, writes "connections.json.tmp" and moves it over the file.
// Without a path nothing is written. The error names the folder, the temporary file or the
// file, whichever step failed, with the system's message; the old file stays as it was.
std::expected<void, std::string> connections_json(const std::vector<MqttProfile>& profiles,
                                                  const std::optional<std::filesystem::path>& path);

struct ReadConnections {
  std::vector<MqttProfile> profiles;
  std::optional<std::string> error;  // "<path>: <message>"; the list is then empty
};

// The profiles of a file's text, or the first fault with its position in the text.
korv::json::Result<std::vector<MqttProfile>> read_connections_text(std::string_view text);

// Reads the file whole and strictly; a missing file (or no path) is an empty list without error.
ReadConnections read_connections_json(const std::optional<std::filesystem::path>& path);

}  // namespace mqtt::ui
