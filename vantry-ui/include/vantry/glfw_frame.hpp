#pragma once
// The kit's part of a window's frame loop over GLFW and the ImGui GLFW and OpenGL 3 backends:
// a frame started with the fonts baked for the window's content scale, and the sleep between
// frames.
struct GLFWwindow;

namespace vantry {

// Starts a frame of the current context in `window`: the fonts follow the window's content
// scale (their texture uploaded again when they were baked anew), then the backends' new
// frame and kit_new_frame.
void kit_glfw_new_frame(GLFWwindow* window);

// Sleeps until the next input or, when a repaint deadline was requested, until that deadline
// at the latest; true when it slept towards such a deadline.
bool kit_glfw_wait_events();

}  // namespace vantry
