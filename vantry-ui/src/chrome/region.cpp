/*
 * Opens a bare, fixed ImGui window over a given rectangle, with a negative width or height treated
 * as zero.
 */
#include "vantry/region.hpp"

#include <algorithm>

namespace vantry {

bool begin_region(const char* id, ImVec2 min, ImVec2 max) {
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(ImVec2(std::max(0.0f, max.x - min.x), std::max(0.0f, max.y - min.y)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
  const bool open = ImGui::Begin(id, nullptr, flags);
  // Begin has already read these styles, so the region's contents get the normal ones. ImGui needs
  // a matching End even when this returns false.
  ImGui::PopStyleVar(3);
  return open;
}

}  // namespace vantry
