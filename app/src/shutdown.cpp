// The exit hook and the release of the application object: every front end's on_exit in
// registry order, the settings writer joined (at most 5 s), a pending change written; then
// the front ends released first, in registry order.
#include "app.hpp"
#include "korv/exit_wait.hpp"
#include "korv/log.hpp"
#include "platform/native_dialog.hpp"

namespace korvel {

void App::on_exit() {
  if (std::exchange(exited_, true)) return;
  // No dialog outlives the program.
  platform::end_open_dialogs();
  // A project still being opened is given up.
  project_load.reset();
  // A save under way, and one waiting after it, are written out: nothing saved is lost.
  finish_project_saves();
  for (auto& fe : registry.front_ends) fe->on_exit();
  if (writer && writer->present()) {
    SettingsWriter* w = writer.get();
    korv::join_at_exit(
        "korv-settings", [w] { return !w->running(); }, [w] { w->join(); },
        [this] {
          // Left running: it is never joined, and the process ends without destructors.
          (void)writer.release();
        });
  }
  if (std::exchange(pending_change, std::nullopt) && settings_path) {
    auto saved = env.save ? env.save(settings, *settings_path) : settings.save(*settings_path);
    // No window is left to say it in: the log does.
    if (!saved)
      korv::log_warn("settings", fmt::format("{} could not be saved at exit: {}", settings_path->filename().string(),
                                             saved.error().message()));
  }
}

App::~App() {
  for (auto& fe : registry.front_ends) fe.reset();
  registry.front_ends.clear();
}

}  // namespace korvel
