// The open project against its file on disk: saves are written on a worker, one after another,
// while the window draws on; an edit made to the file by another program (an editor, a
// checkout) is taken when the project holds no edits of its own, and asked about when it does,
// so neither side's changes are lost without a word.
#include <chrono>

#include "app.hpp"
#include "app/crash.hpp"
#include "korv/file_stamp.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "project/project_text.hpp"
#include "vantry/kit_fonts.hpp"

namespace korvel {
namespace {

// Whether the project's own file holds something else now than what was read or written.
bool changed_on_disk(const ProjectDoc& doc, const std::filesystem::path& path) {
  if (!doc.path || !doc.disk || *doc.path != path) return false;
  return korv::disk_change(path, *doc.disk) == korv::DiskChange::changed;
}

// How long a save runs before the window says it is under way, and how often it looks again.
constexpr auto save_moment = std::chrono::milliseconds(250);
constexpr double save_repaint_seconds = 0.1;

}  // namespace

void App::save_project_file(const std::filesystem::path& path, bool over_outside_change) {
  if (project_save) {
    // Written once the save under way is done, with the project as it stands then.
    waiting_save = WaitingSave{path, over_outside_change};
    return;
  }
  if (!over_outside_change && changed_on_disk(project, path)) {
    if (project.dirty) project_changed_on_disk = true;
    else reload_project_file();
    return;
  }
  project_save_started = env.mono();
  project_save_serial = project.serial;
  project_save_holds = project_text_stamp(project);
  project_save = std::make_unique<ProjectSave>(project.project, path, env.repaint);
}

void App::poll_project_save() {
  if (!project_save) return;
  auto answer = project_save->take();
  if (!answer) {
    korv::request_repaint_after_animation(*this, save_repaint_seconds);
    return;
  }
  project_saved(std::move(*answer));
}

void App::project_saved(ProjectSaveAnswer answer) {
  const std::filesystem::path path = project_save->path();
  project_save.reset();
  if (!answer) {
    toast("The project could not be saved", answer.error(), glyph_text(vantry::icon_glyph("alert-triangle")),
          korv::ToastKind::by_glyph);
  } else if (project.serial != project_save_serial) {
    // Another project took this one's place meanwhile: it keeps its own path and edits.
    toast("Project saved", tilde_path(path, env.home), glyph_text(vantry::icon_glyph("save")), korv::ToastKind::by_glyph);
  } else {
    project.path = path;
    project.disk = *answer;
    // Edits made while the file was written are not in it.
    if (project_text_stamp(project) == project_save_holds) project.dirty = false;
    project_changed_on_disk = false;
    remember_recent_project();
    toast("Project saved", project_location_text(project, env.home), glyph_text(vantry::icon_glyph("save")),
          korv::ToastKind::by_glyph);
  }
  if (auto next = std::exchange(waiting_save, std::nullopt)) save_project_file(next->path, next->over_outside_change);
}

void App::finish_project_saves() {
  while (project_save) project_saved(project_save->wait());
}

std::optional<std::string> App::project_save_line() const {
  if (!project_save || env.mono() - project_save_started < save_moment) return std::nullopt;
  return "Saving " + project_save->path().filename().string();
}

void App::reload_project_file() {
  project_changed_on_disk = false;
  if (!project.path || project_load) return;
  open_project_file(*project.path, false);
  project_load_reloads = true;
}

void App::window_focused() {
  // The file a save is writing is this program's own change.
  if (!project.path || project_load || project_save || !changed_on_disk(project, *project.path)) return;
  if (project.dirty) project_changed_on_disk = true;
  else reload_project_file();
}

}  // namespace korvel
