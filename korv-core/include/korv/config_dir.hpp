#pragma once
// The configuration directory: the folder pair holding settings and secrets (config) and
// logs and crash reports (data), computed once per process.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korv {

struct ConfigDir {
  std::filesystem::path config;
  std::filesystem::path data;
  bool operator==(const ConfigDir&) const = default;
};

// Looks an environment variable up; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The rule itself: KORVEL_CONFIG_DIR (any value, empty meaning the working folder) for both;
// else $XDG_CONFIG_HOME/korvel and $XDG_DATA_HOME/korvel (an XDG value only when absolute;
// defaults ~/.config and ~/.local/share), known only when HOME is set and absolute.
std::optional<ConfigDir> compute_config_dir(const EnvLookup& env);

// The process-wide value from the real environment, computed on the first call.
const std::optional<ConfigDir>& config_dir();

// The process environment as an EnvLookup.
std::optional<std::string> getenv_string(const char* name);

}  // namespace korv
