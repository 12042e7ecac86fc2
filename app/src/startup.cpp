#include "startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "app/crash.hpp"
#include "app/secrets.hpp"
#include "app/settings.hpp"
#include "gui_loop.hpp"
#include "korv/config_dir.hpp"
#include "korv/log.hpp"
#include "korv/thread.hpp"
#include "app.hpp"
#include "platform/home.hpp"
#include "window_options.hpp"

namespace korvel {

int run_korvel() {
  // The GUI thread keeps the program's name in the kernel.
  korv::set_current_thread_name("main", false);

  // The first call computes the configuration directory for the whole process.
  const std::optional<korv::ConfigDir>& dir = korv::config_dir();
  if (dir) {
    korv::install_logger(korv::LogFilter::from_env(std::getenv("KORVEL_LOG")), dir->data / "logs" / "korvel.log");
    // Without signal handlers the panic and terminate paths still write reports.
    (void)install_crash_handler(dir->data / "crash", platform::home_folder());
  }

  std::optional<std::filesystem::path> settings_path;
  if (dir) settings_path = dir->config / std::string(settings_file_name);
  SettingsStart start =
      settings_path ? Settings::load_for_start(*settings_path, std::chrono::system_clock::now()) : SettingsStart{};

  WindowOptions options = window_options(start.settings);
  auto result = run_gui_loop(options, [start = std::move(start)](ImGuiContext*) mutable -> std::unique_ptr<GuiApp> {
    // The first shell context of the first frame creates the secret store; nothing waits.
    AppEnv env = program_env();
    if (start.problem) env.startup_problems.push_back(std::move(*start.problem));
    if (!start.can_save) env.settings_path.reset();
    return App::create(std::move(start.settings), std::move(env));
  });
  if (!result) {
    std::string line = "Error: " + result.error() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace korvel
