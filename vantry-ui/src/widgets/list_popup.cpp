/*
 * Opens a popup with a hand-painted card and tells whether the pointer or a click is on it. The
 * three style values pushed by begin_list_popup stay pushed whatever it returns, so
 * pop_list_popup_style must follow in both cases.
 */
#include "list_popup.hpp"

#include <imgui_internal.h>

#include "vantry/paint.hpp"

namespace vantry::detail {

bool begin_list_popup(ImGuiID id, const Palette& pal) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  if (!ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoMove))
    return false;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  Painter p = Painter::window();
  // The shadow reaches past the window's edges, so the clip is widened to the whole display
  // instead of being intersected with the window's own; otherwise it would be cut off.
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  ImVec2 a = w->Pos, b{w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  p.window_shadow(a, b, 8, pal);
  p.fill_rect(a, b, 8, pal[Role::surface]);
  p.stroke_rect_inside(a, b, 8, 1, pal[Role::separator]);
  ImGui::PopClipRect();
  return true;
}

void pop_list_popup_style() { ImGui::PopStyleVar(3); }

bool list_popup_hovered() {
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                ImGuiHoveredFlags_AllowWhenBlockedByPopup);
}

bool list_popup_click_inside() { return ImGui::IsMouseReleased(ImGuiMouseButton_Left) && list_popup_hovered(); }

}  // namespace vantry::detail
