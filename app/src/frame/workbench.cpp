// The workbench frame: the top bar, the status bar, the activity bar, the explorer region with
// its resize handle, the central panel with the tab row, then the dialogs and the toast.
#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app.hpp"
#include "dialogs/dialog_pass.hpp"
#include "frame/frame_layout.hpp"
#include "frame/explorer/explorer_panel.hpp"
#include "frame/views.hpp"
#include "project/scene.hpp"
#include "vantry/paint.hpp"
#include "vantry/palette.hpp"
#include "vantry/region.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

constexpr float top_bar_height = 40.0f;
constexpr float status_bar_height = 26.0f;
constexpr float activity_bar_width = 40.0f;

void explorer_panel(App& app, ImVec2 min, ImVec2 max) { korvel::explorer_panel(app, ImRect(min, max)); }

// The window and every child window inside it, each parent before its children.
void window_tree(ImGuiWindow* w, std::vector<ImGuiWindow*>& out) {
  out.push_back(w);
  for (ImGuiWindow* child : w->DC.ChildWindows) window_tree(child, out);
}

// Puts the region's window and its child windows at the back of ImGui's window order, which
// decides both what is drawn over what and which window the pointer is over. ImGui keeps a
// child window (the welcome page's scroll area) where it was first made, so one made after the
// floating explorer took the pointer from it, though drawn beneath it.
void send_region_to_back(const char* id) {
  ImGuiWindow* root = ImGui::FindWindowByName(id);
  if (root == nullptr) return;
  std::vector<ImGuiWindow*> tree;
  window_tree(root, tree);
  auto& order = GImGui->Windows;
  std::vector<ImGuiWindow*> rest;
  rest.reserve(static_cast<std::size_t>(order.Size));
  for (ImGuiWindow* w : order)
    if (std::find(tree.begin(), tree.end(), w) == tree.end()) rest.push_back(w);
  int i = 0;
  for (ImGuiWindow* w : tree)
    if (std::find(order.begin(), order.end(), w) != order.end()) order[i++] = w;
  for (ImGuiWindow* w : rest) order[i++] = w;
}

}  // namespace

void App::draw_workbench() {
  apply_scene(*this);  // the developer fixture, on the first frame only
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = content_width();
  const ImVec2 top_max(display.x, top_bar_height);
  if (vantry::begin_region("##korvel-top-bar", ImVec2(0, 0), top_max)) top_bar(*this, ImRect(ImVec2(0, 0), top_max), width);
  ImGui::End();
  const ImVec2 status_min(0, display.y - status_bar_height);
  if (vantry::begin_region("##korvel-status-bar", status_min, display)) status_bar(*this, ImRect(status_min, display));
  ImGui::End();
  const ImVec2 activity_min(0, top_bar_height), activity_max(activity_bar_width, status_min.y);
  if (vantry::begin_region("##korvel-activity-bar", activity_min, activity_max)) activity_bar(*this, ImRect(activity_min, activity_max));
  ImGui::End();

  ImVec2 rest_min(activity_bar_width, top_bar_height);
  const ImVec2 rest_max(display.x, status_min.y);
  const bool narrow = width < 960.0f;
  auto draw_central = [&] {
    if (vantry::begin_region("##korvel-central", rest_min, rest_max)) tab_row(*this, ImRect(rest_min, rest_max));
    ImGui::End();
  };
  std::optional<float> resized;
  if (side_visible) {
    float w = frame_layout_live_width().value_or(settings.side_width);
    w = clamp_side_width(w, width);
    if (narrow) {
      // The explorer floats over the central area on a shadow, and takes the pointer there.
      draw_central();
      send_region_to_back("##korvel-central");
      const ImVec2 min = rest_min, max(rest_min.x + w, rest_max.y);
      if (vantry::begin_region("##korvel-explorer-overlay", min, max)) {
        vantry::Painter shadow(ImGui::GetWindowDrawList());
        ImGui::PushClipRect(ImVec2(min.x, min.y), ImVec2(max.x + 64.0f, max.y + 64.0f), false);
        shadow.shadow(min, max, 0, vantry::kit_theme()[vantry::Role::shadow], ImVec2(0, 12), 48);
        ImGui::PopClipRect();
        explorer_panel(*this, min, max);
        resized = frame_layout(max.x, min.y, max.y, w, settings.side_width, width);
      }
      ImGui::End();
    } else {
      const ImVec2 min = rest_min, max(rest_min.x + w, rest_max.y);
      if (vantry::begin_region("##korvel-explorer", min, ImVec2(max.x + 3.0f, max.y))) {
        explorer_panel(*this, min, max);
        resized = frame_layout(max.x, min.y, max.y, w, settings.side_width, width);
      }
      ImGui::End();
      rest_min.x = max.x;
      draw_central();
    }
  } else {
    draw_central();
  }
  if (resized) {
    settings.side_width = *resized;
    settings_changed();
  }
  // The dialog pass: the dialogs, the front ends' forms, the palette over them, the toast in front.
  new_connection_dialog(*this);
}

}  // namespace korvel
