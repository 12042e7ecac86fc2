// Opening a project file off the frame: the start, the answer taken on a later frame, the
// progress line, and the refusal of what would change the project meanwhile.
#include <chrono>
#include <utility>

#include "app.hpp"
#include "project/demo_project.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "vantry/kit_fonts.hpp"

namespace korvel {
namespace {

// How long an opening runs before the window says how far it is.
constexpr auto a_moment = std::chrono::milliseconds(250);
// How often the progress line is drawn again meanwhile.
constexpr double progress_repaint_seconds = 0.1;

}  // namespace

void App::open_project_file(std::filesystem::path path, bool at_start) {
  project_load.reset();
  project_load_reloads = false;
  project_load_at_start = at_start;
  project_load_started = env.mono();
  if (at_start) {
    // Nothing to show yet but the file's name; every change is refused until the project is in.
    project = ProjectDoc{};
    project.path = path;
  }
  project_load = std::make_unique<ProjectLoad>(std::move(path), env.repaint);
}

void App::poll_project_load() {
  if (!project_load) return;
  auto answer = project_load->take();
  if (!answer) {
    korv::request_repaint_after_animation(*this, progress_repaint_seconds);
    return;
  }
  project_load.reset();
  const std::string warning = glyph_text(vantry::icon_glyph("alert-triangle"));
  if (project_load_at_start) {
    if (*answer) {
      project = std::move(**answer);
    } else {
      project = builtin_demo_project();
      if (!crash_offered)
        toast("The last project could not be opened", answer->error(), warning, korv::ToastKind::by_glyph);
    }
    reset_tags_view();
    return;
  }
  if (!*answer) {
    project_load_reloads = false;
    toast("The project could not be opened", answer->error(), warning, korv::ToastKind::by_glyph);
    return;
  }
  project = std::move(**answer);
  reset_tags_view();
  if (std::exchange(project_load_reloads, false)) {
    toast("Project reloaded from disk", project_display_name(project), glyph_text(vantry::icon_glyph("refresh-cw")),
          korv::ToastKind::by_glyph);
    return;
  }
  remember_recent_project();
  toast("Project opened", project_display_name(project), glyph_text(vantry::icon_glyph("folder-open")),
        korv::ToastKind::by_glyph);
}

std::optional<std::string> App::project_load_line() const {
  if (!project_load || env.mono() - project_load_started < a_moment) return std::nullopt;
  return project_load->progress_text();
}

bool App::refuse_while_opening() {
  if (!project_load) return false;
  toast("The project is still opening", project_load->progress_text() + " \xC2\xB7 try again once it is in",
        glyph_text(vantry::icon_glyph("hourglass")), korv::ToastKind::by_glyph);
  return true;
}

}  // namespace korvel
