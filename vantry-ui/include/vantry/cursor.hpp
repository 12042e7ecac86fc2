#pragma once
// Pointer shapes ImGui 1.86 does not have, asked of the window layer.
struct GLFWwindow;

namespace vantry {

// A widget asks for the crosshair pointer for this frame.
void kit_request_crosshair();
// Whether the frame drawn last asked for it.
bool kit_crosshair_requested();
// The window layer: call after the GLFW backend's NewFrame and before ImGui::NewFrame, so
// the shape the last frame asked for replaces the backend's.
void kit_apply_window_cursor(GLFWwindow* window);

}  // namespace vantry
