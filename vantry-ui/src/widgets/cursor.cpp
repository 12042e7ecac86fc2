/*
 * Stores the current frame number as the request for a crosshair, so a request lapses by itself
 * once the frame count moves on, and sets that cursor on the GLFW window while the request holds.
 */
#include "vantry/cursor.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "vantry/memory.hpp"

namespace vantry {

namespace {
ImGuiID crosshair_key() { return kit_global_id("vantry-ui-crosshair-frame"); }
}  // namespace

void kit_request_crosshair() { kit_memory_set<int>(crosshair_key(), ImGui::GetFrameCount()); }

bool kit_crosshair_requested() { return kit_memory_get<int>(crosshair_key()) == ImGui::GetFrameCount(); }

void kit_apply_window_cursor(GLFWwindow* window) {
  if (window == nullptr || !kit_crosshair_requested()) return;
  static GLFWcursor* crosshair = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  if (crosshair != nullptr) glfwSetCursor(window, crosshair);
}

}  // namespace vantry
