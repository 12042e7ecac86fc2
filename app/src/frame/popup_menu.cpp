/*
 * Opens a menu at a clicked anchor and closes it on a choice, Escape or a press outside. Call
 * popup_menu_end exactly when popup_menu_begin returned true, with the rows drawn between the two.
 */
#include "frame/views.hpp"

#include <imgui_internal.h>

#include <string>

#include "vantry/memory.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/placement.hpp"

namespace korvel {
namespace {
ImGuiID just_closed_id(ImGuiID popup) { return ImHashStr("korvel-menu-closed", 0, popup); }
// Set only between a successful begin and its end. There is one slot, so a second menu begun in
// between would replace the first one's anchor.
const vantry::Response* current_anchor = nullptr;
vantry::Response anchor_copy;
}  // namespace

bool popup_menu_begin(const vantry::Response& anchor, std::string_view key) {
  // The anchor's id seeds the hash, so the same key on two anchors gives two separate popups.
  const ImGuiID pid = ImHashStr(key.data(), key.size(), anchor.id);
  const bool just_closed = vantry::kit_memory_get<bool>(just_closed_id(pid)).value_or(false);
  vantry::kit_memory_remove(just_closed_id(pid));
  bool open = ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None);
  if (anchor.clicked && !open && !just_closed) {
    ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    open = true;
  }
  if (!open) return false;
  vantry::kit_place_next_popup(pid, anchor.rect, 4);
  if (!vantry::kit_menu_panel_begin(pid, 4, 8)) return false;
  anchor_copy = anchor;
  current_anchor = &anchor_copy;
  return true;
}

void popup_menu_end(bool chosen) {
  bool close = chosen || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // A press on one of the menu's rows makes that row the active item: still inside the menu.
  if (!close && ImGui::IsMouseClicked(0) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    close = true;
    if (current_anchor && ImGui::IsMouseHoveringRect(current_anchor->rect.Min, current_anchor->rect.Max)) {
      const ImGuiID pid = ImGui::GetCurrentWindow()->PopupId;
      vantry::kit_memory_set<bool>(just_closed_id(pid), true);
    }
  }
  // Must precede the panel's end, because ImGui closes the popup that is currently begun.
  if (close) ImGui::CloseCurrentPopup();
  vantry::kit_menu_panel_end();
  current_anchor = nullptr;
}

}  // namespace korvel
