/*
 * Opens a popup as a menu panel and paints its card beneath whatever the caller draws next.
 * kit_menu_panel_begin takes back its style values itself when the popup is closed, so
 * kit_menu_panel_end belongs only after a true result.
 */
#include "vantry/menu_panel.hpp"

#include <imgui_internal.h>

#include "vantry/paint.hpp"
#include "vantry/theme.hpp"

namespace vantry {

bool kit_menu_panel_begin(ImGuiID popup, float padding, float rounding) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  const bool shown = ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                                    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  if (!shown) {
    ImGui::PopStyleVar(3);
    return false;
  }
  const Palette pal = kit_theme();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  Painter p = Painter::window();
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  // The card is painted before this frame's content exists, so its size is the one ImGui fitted to
  // the content of an earlier frame.
  const ImVec2 a = w->Pos, b{w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  p.window_shadow(a, b, rounding, pal);
  p.fill_rect(a, b, rounding, pal[Role::surface]);
  p.stroke_rect_inside(a, b, rounding, 1, pal[Role::separator]);
  ImGui::PopClipRect();
  return true;
}

void kit_menu_panel_end() {
  ImGui::EndPopup();
  ImGui::PopStyleVar(3);
}

}  // namespace vantry
