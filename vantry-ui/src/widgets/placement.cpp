/*
 * Finds where a rectangle or popup goes so that it stays inside given bounds, which for popups are
 * the main viewport. The popup functions read the size ImGui kept for the popup's window, run it
 * through the rectangle functions and hand ImGui the position and size limit for the next window.
 * They must therefore be called just before that popup is begun.
 */
#include "vantry/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantry {
namespace {

// The low bound is applied last, so an oversized rectangle keeps its start in view: size 120
// within 0 to 100 gives 0.
float clamp_axis(float v, float size, float lo, float hi) { return std::max(lo, std::min(v, hi - size)); }

// The size the popup window had when last drawn, if it was.
ImVec2 last_size(ImGuiID popup) {
  char name[20];
  std::snprintf(name, sizeof name, "##Popup_%08x", popup);
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr ? w->SizeFull : ImVec2(0, 0);
}

void limit_height(const ImRect& bounds) {
  ImGui::SetNextWindowSizeConstraints({0, 0}, {bounds.GetWidth(), std::max(bounds.GetHeight(), 1.0f)});
}

}  // namespace

ImVec2 kit_clamp_rect(ImVec2 pos, ImVec2 size, const ImRect& b) {
  return {clamp_axis(pos.x, size.x, b.Min.x, b.Max.x), clamp_axis(pos.y, size.y, b.Min.y, b.Max.y)};
}

ImVec2 kit_place_rect(const ImRect& anchor, ImVec2 size, const ImRect& b, float gap, PlaceAcross across) {
  ImVec2 pos;
  const float below = anchor.Max.y + gap, above = anchor.Min.y - gap - size.y;
  // With bounds 0 to 300, anchor 100 to 120, gap 4 and height 200, neither 124 nor -104 fits, so
  // 124 is clamped to 100.
  if (below + size.y <= b.Max.y) pos.y = below;
  else if (above >= b.Min.y) pos.y = above;
  else pos.y = below;  // clamped below
  if (across == PlaceAcross::centre) {
    pos.x = (anchor.Min.x + anchor.Max.x - size.x) / 2;
  } else {
    pos.x = anchor.Min.x;
    if (pos.x + size.x > b.Max.x) pos.x = anchor.Max.x - size.x;
  }
  return kit_clamp_rect(pos, size, b);
}

ImRect kit_window_rect() {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  return {v->Pos, {v->Pos.x + v->Size.x, v->Pos.y + v->Size.y}};
}

void kit_place_next_popup(ImGuiID popup, const ImRect& anchor, float gap, PlaceAcross across) {
  const ImRect bounds = kit_window_rect();
  ImVec2 size = last_size(popup);
  size.y = std::min(size.y, bounds.GetHeight());
  ImGui::SetNextWindowPos(kit_place_rect(anchor, size, bounds, gap, across));
  limit_height(bounds);
}

void kit_place_next_popup_at(ImGuiID popup, ImVec2 wished) {
  const ImRect bounds = kit_window_rect();
  ImVec2 size = last_size(popup);
  size.y = std::min(size.y, bounds.GetHeight());
  ImGui::SetNextWindowPos(kit_clamp_rect(wished, size, bounds));
  limit_height(bounds);
}

}  // namespace vantry
