#include "dialogs/dialog_pass.hpp"

#include <imgui.h>

#include "app.hpp"
#include "dialogs/disk_change_dialog.hpp"
#include "dialogs/newconn_dialog.hpp"
#include "dialogs/palette_overlay.hpp"
#include "dialogs/site_prompt.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "frame/views.hpp"

namespace korvel {

void new_connection_dialog(App& app) {
  newconn_dialog(app);
  site_prompt_dialog(app);
  tag_dialog(app);
  pair_dialog(app);
  delete_confirmation_dialog(app);
  connections_transfer_dialog(app);
  project_disk_change_dialog(app);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  for (auto& fe : app.registry.front_ends) fe->connection_dialog(korv::DrawArea{0, 0, display.x, display.y}, app);
  palette_overlay(app);
  toast_overlay(app);
}

}  // namespace korvel
