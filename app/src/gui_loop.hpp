#pragma once
// The GUI loop: one GLFW window with an OpenGL context, Dear ImGui on top, driven until the
// window closes. SIGTERM and SIGINT ask the window to close, so the exit path still runs.
// The loop draws on input, on repaint requests and at the kit's repaint deadlines only.
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window_options.hpp"

struct ImGuiContext;

namespace korvel {

// What the GUI loop drives: one update per frame on the GUI thread, then the exit hook once
// when the window has closed, while the GUI context still exists.
class GuiApp {
 public:
  virtual ~GuiApp() = default;
  virtual void update() = 0;
  virtual void on_exit() {}
  // Called after a frame has been handed to the screen (after the buffer swap).
  virtual void frame_presented() {}
  // Called before the frame's update when the window has gained the input focus since the last.
  virtual void window_focused() {}
  // The colour the frame is cleared to before the draw lists are painted (straight RGBA).
  virtual std::array<float, 4> clear_color() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

// The end of the application: its exit hook, then its release. When a wait at exit left a
// thread running, the process ends right here with exit code 0, so no static destructor runs
// under that thread.
void close_gui_app(std::unique_ptr<GuiApp>& app);

// Called once, on the GUI thread, when the window and its GUI context exist.
using AppCreator = std::function<std::unique_ptr<GuiApp>(ImGuiContext* context)>;

// Asks the GUI loop for another frame; callable from any thread while the loop runs.
void request_repaint();

// The window's size in screen coordinates and its maximized state, while the loop runs.
struct WindowReport {
  bool maximized = false;
  int width = 0;
  int height = 0;
};
std::optional<WindowReport> gui_window_report();

// Opens the window and runs until it is closed. The error is the description of what failed
// (no display, no OpenGL context, the renderer); the creator is not called then.
std::expected<void, std::string> run_gui_loop(const WindowOptions& options, AppCreator create);

}  // namespace korvel
