#include "startup.hpp"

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
  Settings settings = settings_path ? Settings::load(*settings_path) : Settings{};

  WindowOptions options = window_options(settings);
  auto result = run_gui_loop(options, [settings = std::move(settings)](ImGuiContext*) mutable -> std::unique_ptr<GuiApp> {
    // The first shell context of the first frame creates the secret store; nothing waits.
    return App::create(std::move(settings), program_env());
  });
  if (!result) {
    std::string line = "Error: " + result.error() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace korvel
