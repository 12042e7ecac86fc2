#pragma once
// Headless frames for tests: an ImGui context without a window (display size set, the font
// atlas built without GL), synthetic input through the event list and an injected clock.
#include <functional>

#include <imgui.h>

#include "vantry/events.hpp"

namespace vantry {

class HeadlessUi {
 public:
  explicit HeadlessUi(ImVec2 display = {1280, 800}, bool dark = true, bool track_focus = true);
  ~HeadlessUi();
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  ImGuiContext* context() const { return context_; }
  EventList& events();
  // The input clock: the next frame's time step (seconds).
  void set_delta(double seconds) { delta_ = seconds; }
  void advance(double seconds) { pending_advance_ += seconds; }
  double now() const;
  // One frame: events fed, NewFrame, one full-screen window "##headless" holding `body`,
  // Render. The draw recording covers the frame when record is set.
  void frame(const std::function<void()>& body, bool record = true);
  // Raw frame without the host window.
  void raw_frame(const std::function<void()>& body, bool record = true);

  // Synthetic input for the next frame; a button by its MouseButton number.
  void move(ImVec2 pos);
  void press(int button = 0);
  void release(int button = 0);
  void key(int glfw_key, int mods = 0);  // press and release

  // Clicks at a point: a frame with the press and a frame with the release, each drawing body.
  void click(ImVec2 pos, const std::function<void()>& body, int button = 0);

 private:
  ImGuiContext* context_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  bool track_focus_;
  double delta_ = 1.0 / 60.0;
  double pending_advance_ = 0;
};

}  // namespace vantry
