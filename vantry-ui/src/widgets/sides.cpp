#include "vantry/sides.hpp"

namespace vantry {

ImRect sides_plain_side(const ImRect& rect, std::string_view id) {
  ImGui::SetCursorScreenPos(rect.Min);
  const ImGuiID child = ImGui::GetID(id.data(), id.data() + id.size());
  ImGui::BeginChild(child, rect.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PopStyleVar();
  ImGui::EndChild();
  return ImRect(start, start);
}

}  // namespace vantry
