#pragma once
// The shell settings: the few choices the shell remembers between runs, stored as
// "settings.json" in the configuration folder.
#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "korv/records.hpp"

namespace korvel {

struct SettingsStart;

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
  // Reads the file for a start of the program: a file that is there but cannot be read is
  // kept aside first (as "settings.json.broken-<YYYYMMDD-HHMMSS>", `now` in local time), so
  // the first change cannot overwrite it, and the defaults come with a problem naming the
  // kept file. A missing file gives the defaults and no problem.
  static SettingsStart load_for_start(const std::filesystem::path& path, std::chrono::system_clock::time_point now);
  // The record of a file's text; nullopt when the text is not a valid settings file.
  static std::optional<Settings> parse(std::string_view text);

  // The file's text: one member per line, two-space indentation, no line end at the end.
  std::string to_json() const;
  // Writes the file atomically; on a failure the old file is intact and the error is given.
  std::expected<void, std::error_code> save(const std::filesystem::path& path) const;
};

// What a start reads: the settings, and the problem of a file that could not be read.
struct SettingsStart {
  Settings settings;
  std::optional<korv::Problem> problem;
  bool can_save = true;  // false when an unreadable file could not be kept aside: it stays as it is
};

// The name of the settings file inside the configuration folder.
inline constexpr std::string_view settings_file_name = "settings.json";

}  // namespace korvel
