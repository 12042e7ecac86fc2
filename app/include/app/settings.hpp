#pragma once
// The shell settings: the few choices the shell remembers between runs, stored as
// "settings.json" in the configuration folder.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct Settings {
  bool dark = true;
  std::string side = "explorer";
  bool side_visible = true;
  float side_width = 300.0f;
  std::array<float, 2> window{1440.0f, 900.0f};  // inner size in points, width then height
  bool maximized = false;
  std::optional<std::string> last_project;
  std::vector<std::string> recent_projects;  // the most recent first

  bool operator==(const Settings&) const = default;

  // Reads the file; a missing, unreadable or invalid file gives the defaults, silently.
  static Settings load(const std::filesystem::path& path);
  // The record of a file's text; nullopt when the text is not a valid settings file.
  static std::optional<Settings> parse(std::string_view text);

  // The file's text: one member per line, two-space indentation, no line end at the end.
  std::string to_json() const;
  // Writes the file atomically; every failure is dropped.
  void save(const std::filesystem::path& path) const;
};

// The name of the settings file inside the configuration folder.
inline constexpr std::string_view settings_file_name = "settings.json";

}  // namespace korvel
