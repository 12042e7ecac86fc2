/*
 * Draws a modal question while the App's changed-on-disk flag is set and the project has a path,
 * then acts on the answer after the dialog has been drawn. The button callbacks only set local
 * flags, so saving or reloading never runs in the middle of drawing. The App's flag is the only
 * state that lasts between frames.
 */
#include "dialogs/disk_change_dialog.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "app.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {

void project_disk_change_dialog(App& app) {
  if (!app.project_changed_on_disk || !app.project.path) return;
  const vantry::Palette pal = vantry::kit_theme();
  bool close_clicked = false, cancel = false, reload = false, overwrite = false;
  vantry::DialogSettings settings;
  settings.id = "korv-project-changed";
  settings.title = fmt::format("{} changed on disk.", app.project.path->filename().string());
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("alert-triangle").view()), pal[vantry::Role::warning]};
  settings.width = 460;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        vantry::kit_paragraph("Overwrite puts your edits over the outside change; Reload from disk drops your edits.",
                              vantry::proportional(12), pal[vantry::Role::text_muted]);
      },
      [&] {
        // One button record is reused and keeps its fields from one button to the next. Cancel
        // comes first, before a glyph is set, and so has none; each later button replaces both
        // glyph and kind.
        vantry::KitButton b;
        b.label = "Cancel";
        b.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(b).clicked) cancel = true;
        ImGui::SameLine();
        b.label = "Reload from disk";
        b.glyph = std::string(vantry::icon_glyph("refresh-cw").view());
        b.kind = vantry::ButtonKind::secondary;
        if (vantry::kit_button(b).clicked) reload = true;
        ImGui::SameLine();
        b.label = "Overwrite";
        b.glyph = std::string(vantry::icon_glyph("save").view());
        b.kind = vantry::ButtonKind::primary;
        if (vantry::kit_button(b).clicked) overwrite = true;
      });
  // One outcome is carried out per frame, and Overwrite outranks Reload, which outranks closing.
  // When the overwrite is refused because a project is being opened, nothing here clears the flag,
  // so the question stays.
  if (overwrite) {
    if (!app.refuse_while_opening()) app.save_project_file(*app.project.path, true);
  } else if (reload) {
    app.reload_project_file();
  } else if (cancel || close_clicked || vantry::dialog_should_close(response)) {
    app.project_changed_on_disk = false;
  }
}

}  // namespace korvel
