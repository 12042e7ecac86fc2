// The configuration directory: the settings-and-secrets folder and the logs-and-crashes
// folder, from KORVEL_CONFIG_DIR or the XDG base directories.
#include <cstdlib>

#include "korv/config_dir.hpp"

namespace korv {
namespace {

// The value of an XDG variable when it is an absolute path; relative values are ignored.
std::optional<std::filesystem::path> absolute_var(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<ConfigDir> compute_config_dir(const EnvLookup& env) {
  if (auto one = env("KORVEL_CONFIG_DIR")) {
    // Any value counts, the empty one too: then both are the empty path, the working folder.
    std::filesystem::path folder(*one);
    return ConfigDir{folder, folder};
  }
  auto home = absolute_var(env, "HOME");
  if (!home) return std::nullopt;
  std::filesystem::path config_home = absolute_var(env, "XDG_CONFIG_HOME").value_or(*home / ".config");
  std::filesystem::path data_home = absolute_var(env, "XDG_DATA_HOME").value_or(*home / ".local" / "share");
  return ConfigDir{config_home / "korvel", data_home / "korvel"};
}

const std::optional<ConfigDir>& config_dir() {
  // Computed once; never destroyed, so threads that outlive main still read a live value.
  static const std::optional<ConfigDir>* value = new std::optional<ConfigDir>(compute_config_dir(getenv_string));
  return *value;
}

std::optional<std::string> getenv_string(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace korv
