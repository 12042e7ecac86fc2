// The confirm dialog: one question before an action that cannot be undone.
#include "dialogs/confirm/confirm_dialog.hpp"

#include <imgui.h>

#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

bool confirm_dialog_frame(ConfirmDialog& dialog, DialogContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::DialogSettings settings =
      dialog_frame_settings("confirm", dialog.title, vantry::icon_glyph("alert-triangle").view(), pal[vantry::Role::danger]);
  bool close_clicked = false;
  FooterClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] { vantry::kit_paragraph(dialog.message, vantry::proportional(13), pal[vantry::Role::text_muted]); },
      [&] { clicks = primary_and_cancel(footer_button(dialog.button_label, vantry::ButtonKind::danger)); });
  // Tested before the confirming button, so when one frame reports both a close and a confirm, the
  // dialog closes and the action is not queued.
  if (close_clicked || clicks.cancel || vantry::dialog_should_close(response)) return false;
  if (!clicks.primary) return true;
  // The action is copied into the queue, and the false returned right after closes the dialog, so
  // that a single confirmation queues it a single time.
  context.actions.push_back(dialog.action);
  return false;
}

}  // namespace opc::ui
