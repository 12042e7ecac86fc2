#pragma once
// The OPC UA front end's own settings ("settings.json": dark, side_width, inspector_width,
// recent_watch, and the bench's operator_password when it is not the default): read at
// start with all defaults on any fault, written pretty and atomically.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace opc::ui {

inline constexpr float default_side_width = 300.0f;
inline constexpr float default_inspector_width = 380.0f;
inline constexpr std::string_view default_operator_password = "lanterns";

struct Settings {
  bool dark = true;
  float side_width = default_side_width;
  float inspector_width = default_inspector_width;
  std::vector<std::string> recent_watch;  // most recent first
  // Where the settings are saved; none without a configuration folder, or when a bad file
  // could not be moved aside (it is then never overwritten in this run).
  std::optional<std::filesystem::path> path;
  // The bench simulator's operator password; any non-empty text.
  std::string operator_password = std::string(default_operator_password);
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The text read as the settings record; the fault's text with its line and column.
std::expected<Settings, std::string> read_settings_text(std::string_view text);

struct SettingsRead {
  Settings settings;
  std::optional<std::string> notice;          // a kept-aside file, for the front end's problems
  std::optional<std::filesystem::path> kept;  // where it was kept
};

// The start-up read: a missing file gives the defaults without a word; a file that cannot be
// read or does not read is kept aside as "<name>.broken-<stamp>" and the defaults are used.
SettingsRead load_settings_file(const std::filesystem::path& path, std::chrono::system_clock::time_point now);

// The text save_settings_file writes (a width that is not finite is written as its default;
// the operator password only when it differs from the default, so a default file keeps four keys).
std::string settings_json_text(const Settings& settings);
// Writes the settings to `path` atomically (0600 while it holds a password); a failure is dropped.
void save_settings_file(const Settings& settings, const std::filesystem::path& path);

}  // namespace opc::ui
