#include "backend/kit_context.hpp"

#include <map>

namespace vantry::detail {

KitContext& kit() {
  static std::map<ImGuiContext*, KitContext> contexts;
  return contexts[ImGui::GetCurrentContext()];
}

void register_focusable(ImGuiID id, bool editor) {
  ImGuiContext& g = *GImGui;
  kit().focus_order.push_back({id, g.CurrentWindow, editor});
}

void record(DrawRecord r) {
  auto& k = kit();
  if (!k.recording) return;
  r.widget = k.record_widget;
  k.records.push_back(std::move(r));
}

}  // namespace vantry::detail
