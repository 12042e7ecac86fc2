#include "explorer/row_menu.hpp"

#include "imgui.h"
#include "imgui_internal.h"
#include "vantry/menu_panel.hpp"
#include "vantry/placement.hpp"

namespace mqtt::ui {

bool begin_row_menu(const char* salt, const vantry::Response& anchor, bool from_more) {
  const ImGuiID pid = ImHashStr(salt, 0, anchor.id);
  if (from_more ? anchor.clicked : anchor.secondary_clicked) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
  if (!ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None)) return false;
  if (from_more) vantry::kit_place_next_popup(pid, anchor.rect, 4);
  else vantry::kit_place_next_popup_at(pid, ImGui::GetIO().MouseClickedPos[1]);
  return vantry::kit_menu_panel_begin(pid, 8, 4);
}

void end_row_menu(bool chosen) {
  // A press on an entry makes it the active item inside the menu, which stays open until the
  // release chooses it.
  if (chosen || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
      (ImGui::IsMouseClicked(0) &&
       !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)))
    ImGui::CloseCurrentPopup();
  vantry::kit_menu_panel_end();
}

}  // namespace mqtt::ui
