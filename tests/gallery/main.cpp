// The kit gallery: a test-only window that shows one page of kit widgets, so GUI tests can
// screenshot them. KORVEL_GALLERY_PAGE picks the page, KORVEL_GALLERY_THEME dark or light;
// KORVEL_UI_TRACE names a file for the UI trace of the latest frame, as the program writes it.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korv/write_file.hpp"
#include "pages.hpp"
#include "vantry/events.hpp"
#include "vantry/glfw_frame.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"
#include "vantry/trace.hpp"

int main() {
  const char* theme = std::getenv("KORVEL_GALLERY_THEME");
  bool dark = theme == nullptr || std::strcmp(theme, "light") != 0;
  std::string_view page = gallery::page_from(std::getenv("KORVEL_GALLERY_PAGE"));
  if (!glfwInit()) {
    std::fputs("Error: the window system could not be initialised\n", stderr);
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(1280, 800, "Korvel kit gallery", nullptr, nullptr);
  if (window == nullptr) {
    std::fputs("Error: the window could not be created\n", stderr);
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.ConfigInputTextCursorBlink = false;
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  vantry::kit_install_glfw_callbacks(window);
  ImGui_ImplOpenGL3_Init("#version 130");
  float sx = 1, sy = 1;
  glfwGetWindowContentScale(window, &sx, &sy);
  vantry::kit_fonts_set_content_scale(sx);
  vantry::kit_install_fonts();
  vantry::kit_set_theme(dark);
  gallery::GalleryState state;
  const char* ready = std::getenv("KORVEL_READY_FILE");
  const char* trace = std::getenv("KORVEL_UI_TRACE");
  const bool tracing = trace != nullptr && *trace != '\0';
  std::string traced;
  bool first = true;
  while (!glfwWindowShouldClose(window)) {
    vantry::kit_glfw_new_frame(window);
    vantry::kit_track_focus_visible();
    if (tracing) vantry::kit_record_start();
    gallery::draw_page(page, state);
    ImGui::Render();
    if (tracing) {
      std::string lines = vantry::kit_trace_lines(vantry::kit_recorded(), sx);
      vantry::kit_record_stop();
      vantry::kit_record_clear();
      if (lines != traced && korv::write_text_file(trace, lines)) traced = std::move(lines);
    }
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glViewport(0, 0, w, h);
    ImVec4 bg = vantry::to_straight_vec4(vantry::kit_theme()[vantry::Role::window]);
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    vantry::kit_end_frame();
    if (first && ready != nullptr && *ready != '\0') (void)korv::write_text_file(ready, "ready");
    first = false;
    // Sleep until the next input or the earliest repaint deadline.
    vantry::kit_glfw_wait_events();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
