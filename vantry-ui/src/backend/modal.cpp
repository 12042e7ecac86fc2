/*
 * Draws the full-screen backdrop behind a modal and tracks which modal is on top. Modals register
 * in the order they are drawn, and the list of the last frame decides which is topmost, because
 * this frame's is not yet complete.
 */
#include "backend/modal.hpp"

#include <algorithm>

#include "backend/kit_context.hpp"
#include "vantry/paint.hpp"

namespace vantry::detail {

ImRect content_rect() {
  ImVec2 d = ImGui::GetIO().DisplaySize;
  return ImRect(0, 0, round_to_32nd(d.x), round_to_32nd(d.y));
}

Response modal_backdrop(const char* id, Palette pal) {
  ImVec2 d = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(d);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  modal_raise_current();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImRect all(w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y});
  Painter(w->DrawList).fill_rect(all.Min, all.Max, 0, pal[Role::backdrop]);
  ImGuiID bid = w->GetID("##backdrop");
  Response r;
  r.id = bid;
  r.rect = all;
  // Kept out of keyboard navigation, so focus cannot land on the backdrop.
  ImGui::ItemAdd(all, bid, nullptr, ImGuiItemFlags_NoNav);
  bool hovered = false, held = false;
  r.clicked = ImGui::ButtonBehavior(all, bid, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
  r.hovered = hovered;
  r.held = held;
  ImGui::End();
  ImGui::PopStyleVar(2);
  return r;
}

// True when the modal counts as topmost. If the last frame drew A then B, A gets false and B true;
// a modal absent from that frame gets true.
bool modal_register(ImGuiID id) {
  auto& k = kit();
  k.modals.push_back(id);
  const auto& prev = k.modals_prev;
  if (prev.empty() || std::find(prev.begin(), prev.end(), id) == prev.end()) return true;
  return prev.back() == id;
}

// Call between Begin and End. With a popup open nothing is raised, as the window would cover it.
void modal_raise_current() {
  ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.Size > 0) return;
  ImGui::BringWindowToDisplayFront(g.CurrentWindow);
}

void modal_frame_current() { kit().modal_window = GImGui->CurrentWindow; }

}  // namespace vantry::detail
