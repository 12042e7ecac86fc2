// The open project against its file on disk: an edit made to the file by another program (an
// editor, a checkout) is taken when the project holds no edits of its own, and asked about
// when it does, so neither side's changes are lost without a word.
#include "app.hpp"
#include "korv/file_stamp.hpp"
#include "korv/write_file.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "project/writer.hpp"
#include "vantry/kit_fonts.hpp"

namespace korvel {
namespace {

// Whether the project's own file holds something else now than what was read or written.
bool changed_on_disk(const ProjectDoc& doc, const std::filesystem::path& path) {
  if (!doc.path || !doc.disk || *doc.path != path) return false;
  return korv::disk_change(path, *doc.disk) == korv::DiskChange::changed;
}

}  // namespace

void App::save_project_file(const std::filesystem::path& path, bool over_outside_change) {
  if (!over_outside_change && changed_on_disk(project, path)) {
    if (project.dirty) project_changed_on_disk = true;
    else reload_project_file();
    return;
  }
  const std::string text = write_project_text(project.project);
  auto written = korv::write_text_file(path, text);
  if (!written) {
    toast("The project could not be saved", written.error().message(), glyph_text(vantry::icon_glyph("alert-triangle")),
          korv::ToastKind::by_glyph);
    return;
  }
  project.path = path;
  project.disk = korv::file_stamp(path, text);
  project.dirty = false;
  project_changed_on_disk = false;
  remember_recent_project();
  toast("Project saved", project_location_text(project, env.home), glyph_text(vantry::icon_glyph("save")),
        korv::ToastKind::by_glyph);
}

void App::reload_project_file() {
  project_changed_on_disk = false;
  if (!project.path || project_load) return;
  open_project_file(*project.path, false);
  project_load_reloads = true;
}

void App::window_focused() {
  if (!project.path || project_load || !changed_on_disk(project, *project.path)) return;
  if (project.dirty) project_changed_on_disk = true;
  else reload_project_file();
}

}  // namespace korvel
