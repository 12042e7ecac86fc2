#include "frame/popup_menu.hpp"

#include <string>

#include "frame/views.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {
ImGuiID just_closed_id(ImGuiID popup) { return ImHashStr("korvel-menu-closed", 0, popup); }
const vantry::Response* current_anchor = nullptr;
vantry::Response anchor_copy;
}  // namespace

bool menu_panel_begin(ImGuiID popup, float padding, float rounding) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  const bool shown = ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                                    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  if (!shown) {
    ImGui::PopStyleVar(3);
    return false;
  }
  const vantry::Palette pal = vantry::kit_theme();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  vantry::Painter p = vantry::Painter::window();
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  const ImVec2 a = w->Pos, b{w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  p.window_shadow(a, b, rounding, pal);
  p.fill_rect(a, b, rounding, pal[vantry::Role::surface]);
  p.stroke_rect_inside(a, b, rounding, 1, pal[vantry::Role::separator]);
  ImGui::PopClipRect();
  return true;
}

void menu_panel_end() {
  ImGui::EndPopup();
  ImGui::PopStyleVar(3);
}

bool popup_menu_begin(const vantry::Response& anchor, std::string_view key) {
  const ImGuiID pid = ImHashStr(key.data(), key.size(), anchor.id);
  const bool just_closed = vantry::kit_memory_get<bool>(just_closed_id(pid)).value_or(false);
  vantry::kit_memory_remove(just_closed_id(pid));
  bool open = ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None);
  if (anchor.clicked && !open && !just_closed) {
    ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    open = true;
  }
  if (!open) return false;
  ImGui::SetNextWindowPos({anchor.rect.Min.x, anchor.rect.Max.y + 4});
  if (!menu_panel_begin(pid, 4, 8)) return false;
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
  if (close) ImGui::CloseCurrentPopup();
  menu_panel_end();
  current_anchor = nullptr;
}

}  // namespace korvel
