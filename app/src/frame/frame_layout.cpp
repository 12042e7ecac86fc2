#include "frame/frame_layout.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "vantry/memory.hpp"
#include "vantry/repaint.hpp"

namespace korvel {
namespace {

ImGuiID live_id() { return vantry::kit_global_id("korvel-side-width-live"); }
ImGuiID start_id() { return vantry::kit_global_id("korvel-side-width-start"); }

}  // namespace

float side_width_max(float content_width) { return std::min(720.0f, std::max(side_width_min, 0.6f * content_width)); }

float clamp_side_width(float width, float content_width) {
  if (!std::isfinite(width)) width = side_width_default;
  return std::round(std::clamp(width, side_width_min, side_width_max(content_width)));
}

std::optional<float> frame_layout_live_width() { return vantry::kit_memory_get<float>(live_id()); }

std::optional<float> frame_layout(ImRect region, float edge_x, float top, float bottom, float width, float side_width,
                                  float content_width) {
  (void)region;
  (void)side_width;
  const ImVec2 min(edge_x - 3.0f, top);
  const ImVec2 max(edge_x + 3.0f, bottom);
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("##side-resize", ImVec2(max.x - min.x, std::max(1.0f, max.y - min.y)));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (hovered && !active) ImGui::SetTooltip("Drag to resize - double-click to reset");

  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    vantry::kit_memory_remove(live_id());
    vantry::kit_memory_remove(start_id());
    return clamp_side_width(side_width_default, content_width);
  }
  if (ImGui::IsItemActivated()) vantry::kit_memory_set(start_id(), width);
  if (active) {
    const float start = vantry::kit_memory_get<float>(start_id()).value_or(width);
    const float travel = ImGui::GetIO().MousePos.x - ImGui::GetIO().MouseClickedPos[0].x;
    const float live = clamp_side_width(start + travel, content_width);
    if (frame_layout_live_width() != live) {
      vantry::kit_memory_set(live_id(), live);
      vantry::kit_request_repaint_after(0);
    }
    return std::nullopt;
  }
  if (ImGui::IsItemDeactivated()) {
    auto live = frame_layout_live_width();
    vantry::kit_memory_remove(live_id());
    vantry::kit_memory_remove(start_id());
    if (live) return *live;
  }
  return std::nullopt;
}

}  // namespace korvel
