/*
 * Fills an AppEnv from the process's surroundings: configuration folders, home folder, environment
 * variables and the GUI window. A lookup that finds nothing leaves its fields as AppEnv made them.
 */
#include <cstdlib>

#include "app.hpp"
#include "front_end_list.hpp"
#include "korv/config_dir.hpp"
#include "platform/home.hpp"
#include "ready/ready.hpp"

namespace korvel {

AppEnv program_env() {
  AppEnv env;
  if (const auto& dir = korv::config_dir()) {
    env.config_folder = dir->config;
    env.settings_path = dir->config / std::string(settings_file_name);
    env.data_folder = dir->data;
  }
  if (auto home = platform::home_folder()) env.home = std::filesystem::path(*home);
  env.ready_path = ready_file_from_env();
  // A variable that is set but empty counts as unset.
  if (const char* scene = std::getenv("KORVEL_SCENE"); scene != nullptr && scene[0] != '\0') env.scene = scene;
  env.ready_after_present = true;
  // The report is read at each call, not here; without one the caller gets a default WindowInfo.
  env.window = [] {
    WindowInfo info;
    if (auto report = gui_window_report()) {
      info.maximized = report->maximized;
      info.inner_size = std::array<float, 2>{static_cast<float>(report->width), static_cast<float>(report->height)};
    }
    return info;
  };
  // The front ends get the same clocks, repaint and dialogs as the shell.
  fill_env_defaults(env);
  env.front_ends = make_front_ends(built_front_ends(), env);
  return env;
}

}  // namespace korvel
