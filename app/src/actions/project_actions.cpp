// The open project: the file dialogs that open, save and export it, a new project, and the
// recent projects the settings keep.
#include "actions/project_actions.hpp"

#include <algorithm>

#include "app.hpp"

namespace korvel {

void App::remember_recent_project() {
  if (!project.path) return;
  const std::string text = project.path->string();
  std::erase(settings.recent_projects, text);
  settings.recent_projects.insert(settings.recent_projects.begin(), text);
  if (settings.recent_projects.size() > 8) settings.recent_projects.resize(8);
  settings.last_project = text;
  settings_changed();
}

void run(App& app, action::OpenProject&) { app.open_file_dialog(FileDialogKind::open_project); }

void run(App& app, action::SaveProject&) {
  if (app.project.path) app.finish_file_dialog(FileDialogKind::save_project, std::optional(app.project.path->string()));
  else app.open_file_dialog(FileDialogKind::save_project);
}

void run(App& app, action::NewProject&) {
  app.project = ProjectDoc{};
  app.project.project.name = "Untitled";
  app.project.file_name = "untitled.korv.yaml";
  app.reset_tags_view();
  app.settings.last_project.reset();
  app.settings_changed();
}

void run(App& app, action::ExportTags&) { app.open_file_dialog(FileDialogKind::export_tags); }

}  // namespace korvel
