#include "vantry/response.hpp"

#include <string>

#include <GLFW/glfw3.h>

#include "backend/kit_context.hpp"
#include "vantry/events.hpp"
#include "vantry/memory.hpp"
#include "vantry/record.hpp"

namespace vantry {

ImGuiID kit_id(const char* label) { return ImGui::GetID(label); }
ImGuiID kit_id(const void* ptr) { return ImGui::GetID(ptr); }
ImGuiID kit_id(const char* salt, int index) {
  ImGui::PushID(salt);
  ImGuiID id = ImGui::GetCurrentWindow()->GetID(index);
  ImGui::PopID();
  return id;
}

Response kit_interact(ImGuiID id, const ImRect& bb, Sense sense) {
  ImGuiContext& g = *GImGui;
  Response r;
  r.id = id;
  r.rect = bb;
  detail::record_element(id, sense == Sense::hover ? "label" : "button", bb);
  // Ids made here are hashed, not taken from the window's id stack, so ImGui would drop a press
  // held past one frame (a drag, a long click) unless the id is kept alive explicitly.
  ImGui::KeepAliveID(id);
  r.visible = ImGui::ItemAdd(bb, id, nullptr, sense == Sense::hover ? ImGuiItemFlags_NoNav : 0);
  if (sense == Sense::hover) {
    r.enabled = false;
    // A hover test that does not claim ImGui's hovered id: areas such as a segmented control's
    // track or a metrics strip hold interactive items, which must still get the pointer.
    r.hovered = ImGui::ItemHoverable(bb, 0);
    r.visible = r.visible || ImGui::IsRectVisible(bb.Min, bb.Max);
    return r;
  }
  detail::register_focusable(id);
  ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle |
                           ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_PressedOnClickRelease;
  bool was_active = g.ActiveId == id;
  bool hovered = false, held = false;
  bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
  r.hovered = hovered || (held && ImGui::IsMouseHoveringRect(bb.Min, bb.Max));
  r.held = held;
  if (pressed) {
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Middle)) r.middle_clicked = true;
    else if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) r.secondary_clicked = true;
    else r.clicked = true;
  }
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) r.double_clicked = true;
  r.focused = g.NavId == id && g.NavWindow == g.CurrentWindow;
  if (r.focused && kit_focus_visible().value_or(false)) {
    detail::kit().focus_shown = true;
    detail::record_focus(id, bb);
  }
  if (r.focused && kit_keyboard_focus_shown()) {
    // Enter on the item that Tab gave the focus is its click, as Space is.
    EventList& events = kit_events();
    const bool enter = events.consume_key_press(GLFW_KEY_ENTER, 0);
    if ((events.consume_key_press(GLFW_KEY_KP_ENTER, 0) || enter) && !pressed) r.clicked = true;
  }
  if (sense == Sense::click_drag) {
    bool active = g.ActiveId == id && g.ActiveIdMouseButton == 0;
    r.dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f);
    ImGuiID did = ImHashStr("vantry-ui-dragging", 0, id);
    bool was_dragging = kit_memory_get<bool>(did).value_or(false);
    r.drag_started = r.dragging && !was_dragging;
    r.drag_stopped = was_dragging && !r.dragging;
    kit_memory_set<bool>(did, r.dragging);
    (void)was_active;
  }
  return r;
}

Response kit_allocate(ImVec2 size, ImGuiID id, Sense sense) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 pos = window->DC.CursorPos;
  ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
  ImGui::ItemSize(size);
  return kit_interact(id, bb, sense);
}

}  // namespace vantry
