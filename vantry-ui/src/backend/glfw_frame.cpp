/*
 * Starts a frame on GLFW and OpenGL, and sleeps between frames until an event or a due repaint.
 */
#include "vantry/glfw_frame.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>

#include "vantry/draw_layer.hpp"
#include "vantry/events.hpp"
#include "vantry/heap_warmth.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/repaint.hpp"

namespace vantry {

void kit_glfw_new_frame(GLFWwindow* window) {
  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  kit_fonts_set_content_scale(scale_x);
  kit_keep_frame_heap();
  kit_fonts_bake_wanted();
  // The texture is replaced before the backends start the frame, so its draws use the new atlas.
  if (kit_fonts_take_upload_request()) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  kit_new_frame();
  DrawLayer::warm_up(ImGui::GetForegroundDrawList());
}

bool kit_glfw_wait_events() {
  if (auto deadline = kit_take_repaint_deadline()) {
    // A deadline already past gives 0; the added 0.1 ms keeps the timeout positive.
    glfwWaitEventsTimeout(std::max(*deadline - ImGui::GetTime(), 0.0) + 1e-4);
    return true;
  }
  glfwWaitEvents();
  return false;
}

}  // namespace vantry
