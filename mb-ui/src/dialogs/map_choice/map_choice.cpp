// The map choice of one device: the maps folder's files in byte order in a dropdown; "Use map"
// queues the change, which the front end saves with the connection.
#include "dialogs/map_choice/map_choice.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "dialogs/map_choice/map_files.hpp"
#include "dialogs/new_conn/context.hpp"
#include "dialogs/new_conn/widgets.hpp"
#include "views/common/glyph.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// The presses are only noted in flags while the dialog is drawn and acted on after kit_dialog
// returns. The choice lives in dialog.picked between frames, so cancelling leaves nothing to undo.
bool map_choice_frame(ModbusDialogContext& ctx, MapChoiceDialog& dialog) {
  using vantry::Role;
  // Built again each frame, so the list follows the store's index while the dialog is open.
  const MapFileChoices choices = map_file_choices(ctx.store.maps);
  bool close_clicked = false;
  bool chosen = false;
  bool cancelled = false;
  vantry::DialogSettings settings;
  settings.id = "mb-map-choice";
  settings.title = "Change map";
  settings.glyph = vantry::DialogGlyph{MB_GLYPH("file-braces"), ctx.theme[Role::accent]};
  settings.width = 448;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        vantry::kit_paragraph(fmt::format("unit {} · {} reads its registers by this map. Its readings start again "
                                          "from the new map's registers.",
                                          dialog.unit, dialog.device_name),
                              vantry::proportional(13), ctx.theme[Role::text_muted]);
        ImGui::Dummy({0, 4});
        vantry::kit_paragraph("Register map", vantry::proportional(12), ctx.theme[Role::text]);
        const std::string shown = choices.files.empty() ? std::string("No map files")
                                                         : map_file_label(choices, dialog.picked, "No map");
        // The pick is an index into the labels, which run parallel to the files; the file name is
        // stored, not the label with its mark.
        if (auto pick = vantry::choice_row("##device-map", shown, true, choices.labels)) dialog.picked = choices.files[*pick];
      },
      [&] {
        // The submit button is enabled only once a file is picked, so a device without a map
        // cannot submit an empty name.
        const vantry::CancelSubmitPress press = vantry::kit_cancel_submit(
            {"Use map", vantry::ButtonKind::primary, !dialog.picked.empty(), vantry::ButtonKind::secondary});
        cancelled = press.cancel;
        chosen = press.submit;
      });
  if (chosen) {
    // Choosing the map the device already has closes the dialog without an event. The same happens
    // when the context carries no event list.
    if (ctx.ui_events && dialog.picked != dialog.current)
      ctx.ui_events->push_back(event::SetDeviceMap{dialog.connection, dialog.unit, dialog.picked});
    return false;
  }
  if (cancelled || close_clicked) return false;
  // The modal can also ask to close by itself, without either button.
  return !vantry::dialog_should_close(response);
}

}  // namespace mb::ui
