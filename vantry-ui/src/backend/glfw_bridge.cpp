// The GLFW side of the event list: callbacks that record the window's input.
#include <GLFW/glfw3.h>

#include <map>

#include "vantry/events.hpp"

namespace vantry {
namespace {

// The callbacks a window had before the kit's own were set, and the ImGui context its input goes
// to. A null pointer means there is nothing to pass the event on to.
struct Chained {
  GLFWkeyfun key = nullptr;
  GLFWcharfun character = nullptr;
  GLFWmousebuttonfun button = nullptr;
  GLFWscrollfun scroll = nullptr;
  GLFWcursorposfun cursor = nullptr;
  ImGuiContext* context = nullptr;
};

// References into a std::map stay valid when other windows are added, so a handler can keep its
// entry while it calls the chained callback.
std::map<GLFWwindow*, Chained>& chains() {
  static std::map<GLFWwindow*, Chained> c;
  return c;
}

int mods_of(int glfw_mods) {
  int m = 0;
  if (glfw_mods & GLFW_MOD_SHIFT) m |= kModShift;
  if (glfw_mods & GLFW_MOD_CONTROL) m |= kModCtrl;
  if (glfw_mods & GLFW_MOD_ALT) m |= kModAlt;
  if (glfw_mods & GLFW_MOD_SUPER) m |= kModSuper;
  return m;
}

// The kit's state is found by the current ImGui context, and an event may arrive while another one
// is current. The destructor puts that one back.
struct ContextScope {
  ImGuiContext* saved;
  explicit ContextScope(ImGuiContext* c) : saved(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
  ~ContextScope() { ImGui::SetCurrentContext(saved); }
};

// The earlier callback runs first, before the context is switched, so it sees the context that was
// current when the event came. A repeat counts as down and is flagged as a repeat.
void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
  auto& c = chains()[w];
  if (c.key) c.key(w, key, scancode, action, mods);
  ContextScope scope(c.context);
  kit_events().key(key, action != GLFW_RELEASE, mods_of(mods), action == GLFW_REPEAT);
}
void on_char(GLFWwindow* w, unsigned int cp) {
  auto& c = chains()[w];
  if (c.character) c.character(w, cp);
  ContextScope scope(c.context);
  kit_events().character(cp);
}
void on_button(GLFWwindow* w, int button, int action, int mods) {
  auto& c = chains()[w];
  if (c.button) c.button(w, button, action, mods);
  ContextScope scope(c.context);
  kit_events().button(static_cast<MouseButton>(button), action == GLFW_PRESS);
}
void on_scroll(GLFWwindow* w, double dx, double dy) {
  auto& c = chains()[w];
  if (c.scroll) c.scroll(w, dx, dy);
  ContextScope scope(c.context);
  kit_events().scroll(static_cast<float>(dx), static_cast<float>(dy));
}
void on_cursor(GLFWwindow* w, double x, double y) {
  auto& c = chains()[w];
  if (c.cursor) c.cursor(w, x, y);
  ContextScope scope(c.context);
  kit_events().pointer({static_cast<float>(x), static_cast<float>(y)});
}

}  // namespace

// Needs the window's ImGui context to be current, since that is the one stored. Call it once per
// window: GLFW returns the callback it replaces, so a second call would chain the handlers to
// themselves.
void kit_install_glfw_callbacks(GLFWwindow* window) {
  Chained c;
  c.context = ImGui::GetCurrentContext();
  c.key = glfwSetKeyCallback(window, on_key);
  c.character = glfwSetCharCallback(window, on_char);
  c.button = glfwSetMouseButtonCallback(window, on_button);
  c.scroll = glfwSetScrollCallback(window, on_scroll);
  c.cursor = glfwSetCursorPosCallback(window, on_cursor);
  chains()[window] = c;
  kit_set_glfw_key_map(ImGui::GetIO());
}

}  // namespace vantry
