#pragma once
// The interaction response of a kit widget, and allocation with a sense.
#include <imgui.h>
#include <imgui_internal.h>

namespace vantry {

enum class Sense { hover, click, click_drag };

struct Response {
  ImGuiID id = 0;
  ImRect rect;
  bool hovered = false;          // pointer over it (also while pressing it)
  bool held = false;             // a button is held on it
  bool clicked = false;          // primary click or keyboard activation
  bool secondary_clicked = false;
  bool middle_clicked = false;
  bool double_clicked = false;
  bool focused = false;          // has keyboard focus
  bool changed = false;          // the widget changed its value this frame
  bool drag_started = false;
  bool dragging = false;
  bool drag_stopped = false;
  bool lost_focus = false;
  bool enabled = true;
  bool visible = true;
};

// Registers an item at a rectangle (no layout) under an id with a sense.
Response kit_interact(ImGuiID id, const ImRect& rect, Sense sense);
// Allocates size at the cursor in the current layout and interacts.
Response kit_allocate(ImVec2 size, ImGuiID id, Sense sense);
// The id of a label in the current id scope.
ImGuiID kit_id(const char* label);
ImGuiID kit_id(const void* ptr);
ImGuiID kit_id(const char* salt, int index);

}  // namespace vantry
