#pragma once
// The GUI loop: one GLFW window with an OpenGL context, Dear ImGui on top, driven until the
// window closes. SIGTERM and SIGINT ask the window to close, so the exit path still runs.
#include <array>
#include <expected>
#include <functional>
#include <memory>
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
  // The colour the frame is cleared to before the draw lists are painted (straight RGBA).
  virtual std::array<float, 4> clear_color() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

// Called once, on the GUI thread, when the window and its GUI context exist.
using AppCreator = std::function<std::unique_ptr<GuiApp>(ImGuiContext* context)>;

// Asks the GUI loop for another frame; callable from any thread while the loop runs.
void request_repaint();

// Opens the window and runs until it is closed. The error is the description of what failed
// (no display, no OpenGL context, the renderer); the creator is not called then.
std::expected<void, std::string> run_gui_loop(const WindowOptions& options, AppCreator create);

}  // namespace korvel
