#pragma once
// Headless frames for tests: an ImGui context without a window (display size set, the font
// atlas built without GL), synthetic input through the event list and an injected clock.
#include <functional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "vantry/events.hpp"

namespace vantry {

// What a recorded headless frame drew wrong: two controls of one frame that share a widget id
// (one widget to ImGui, so a click or a key meant for one reaches both). A test binary's support
// installs a handler that fails the running test; with none, the fault is written to stderr and
// the process aborts.
using HeadlessFaultHandler = void (*)(std::string_view fault);
// Returns the handler it replaces.
HeadlessFaultHandler set_headless_fault_handler(HeadlessFaultHandler handler);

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
  // Render. The draw recording covers the frame when record is set. Keys and characters that
  // came faster than one a frame get the frames they need at once, as the window draws them
  // (releases and pointer events that wait are the next call's).
  void frame(const std::function<void()>& body, bool record = true);
  // Raw frame without the host window.
  void raw_frame(const std::function<void()>& body, bool record = true);
  // Exactly one frame, whatever input waits for the next.
  void step(const std::function<void()>& body, bool record = true);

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
  std::vector<ImGuiID> duplicates_reported_;
  // The pointer and buttons as the platform has them once it got every event so far, which
  // the window's backend writes into ImGui before each frame's feed.
  ImVec2 platform_pos_{-FLT_MAX, -FLT_MAX};
  bool platform_down_[5] = {};

  void one_frame(const std::function<void()>& body, bool record);
  void check_recorded();
};

}  // namespace vantry
