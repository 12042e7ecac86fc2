/*
 * Runs the kit without a window: input is queued as events, and a frame is drawn into an ImGui
 * context of the harness's own. The input methods only queue; the next frame takes the events in,
 * feeds them to ImGui and runs the body. Recorded frames are then searched for controls that share
 * an id, which are reported as faults. Without a fault handler, a fault ends the process.
 */
#include "vantry/headless.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace vantry {
namespace {

// Shared by all harnesses of the process; null means print and abort.
HeadlessFaultHandler fault_handler = nullptr;

void report_fault(std::string_view fault) {
  if (fault_handler != nullptr) {
    fault_handler(fault);
    return;
  }
  // The precision argument is needed because a string_view need not end in a zero byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(fault.size()), fault.data());
  std::abort();
}

// A bound on the frames one call draws for input that waits (each takes at least one event).
constexpr int most_frames_for_input = 100000;

}  // namespace

// Returns the handler it replaces, so a caller can put it back afterwards.
HeadlessFaultHandler set_headless_fault_handler(HeadlessFaultHandler handler) {
  return std::exchange(fault_handler, handler);
}

// The new context stays current after construction. With no ini or log file names, ImGui keeps no
// settings between runs, and the cursor does not blink, so a frame does not depend on when it is
// drawn.
HeadlessUi::HeadlessUi(ImVec2 display, bool dark, bool track_focus) : track_focus_(track_focus) {
  previous_ = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.ConfigInputTextCursorBlink = false;
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  kit_set_glfw_key_map(io);
  kit_install_fonts();
  kit_set_theme(dark);
  // ImGui's value for no pointer: nothing is hovered until a move is queued.
  io.MousePos = {-FLT_MAX, -FLT_MAX};
}

// Destroying the context also drops the kit's state for it, through the shutdown hook that kit()
// adds.
HeadlessUi::~HeadlessUi() {
  ImGui::SetCurrentContext(context_);
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

EventList& HeadlessUi::events() {
  ImGui::SetCurrentContext(context_);
  return kit_events();
}

double HeadlessUi::now() const { return ImGui::GetTime(); }

// The body runs once, then again for as long as keys wait, so it may run many times in one call
// and should not count on a single pass.
void HeadlessUi::raw_frame(const std::function<void()>& body, bool record) {
  one_frame(body, record);
  for (int i = 0; i < most_frames_for_input && kit_keys_waiting(); ++i) one_frame(body, record);
}

void HeadlessUi::one_frame(const std::function<void()>& body, bool record) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // A pending advance is spent by one frame. ImGui needs a time step above zero, hence the 0.1 ms
  // floor.
  io.DeltaTime = static_cast<float>(delta_ + pending_advance_);
  if (io.DeltaTime <= 0) io.DeltaTime = 1e-4f;
  pending_advance_ = 0;
  // As the GLFW backend does at the start of every frame: ImGui gets the platform's live
  // pointer and buttons, which are ahead of what the feed has handed on while events wait.
  for (const InputEvent& e : kit_events().events()) {
    if (e.type == EventType::pointer) platform_pos_ = e.value;
    // ImGui has five mouse buttons, so others are passed over. Events are read in order, so the
    // last one for a button decides its state.
    const int b = static_cast<int>(e.button);
    if (e.type == EventType::button && b >= 0 && b < 5) platform_down_[b] = e.down;
  }
  io.MousePos = platform_pos_;
  for (int b = 0; b < 5; ++b) io.MouseDown[b] = platform_down_[b];
  // Baking changes the atlas, which ImGui locks while a frame is open, so it comes before
  // NewFrame.
  kit_fonts_bake_wanted();
  kit_feed_imgui();
  ImGui::NewFrame();
  kit_begin_frame();
  if (track_focus_) kit_track_focus_visible();
  if (record) kit_record_start();
  body();
  if (record) kit_record_stop();
  ImGui::Render();
  kit_end_frame();
  if (record) check_recorded();
}

// Each shared id once per harness, named by the texts its controls drew.
void HeadlessUi::check_recorded() {
  const auto& records = kit_recorded();
  for (const auto& r : records) {
    if (r.role != "duplicate-id") continue;
    if (std::find(duplicates_reported_.begin(), duplicates_reported_.end(), r.widget) != duplicates_reported_.end())
      continue;
    duplicates_reported_.push_back(r.widget);
    // Gathers the texts drawn under the shared id, for example: "Save" (button), "Open" (button).
    std::string names;
    for (const auto& other : records)
      if (other.widget == r.widget && other.role != "duplicate-id" && other.kind == DrawKind::text &&
          !other.text.empty())
        names += (names.empty() ? "" : ", ") + fmt::format("\"{}\" ({})", other.text, other.role);
    report_fault(
        fmt::format("controls share the widget id {} at ({:.1f}, {:.1f}), so they ignore the pointer and "
                    "the keys (\"duplicate-id\" in the recorded frame): {}",
                    r.widget, r.min.x, r.min.y, names.empty() ? std::string("no text") : names));
  }
}

namespace {

// The body inside one full-screen window, as frame() draws it.
std::function<void()> hosted(const std::function<void()>& body) {
  // The body is captured by reference, so the result must not outlive the function passed in.
  return [&body] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##headless", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
  };
}

}  // namespace

void HeadlessUi::frame(const std::function<void()>& body, bool record) { raw_frame(hosted(body), record); }

// Exactly one frame, unlike frame(): keys that still wait stay queued for the next call.
void HeadlessUi::step(const std::function<void()>& body, bool record) { one_frame(hosted(body), record); }

void HeadlessUi::move(ImVec2 pos) { events().pointer(pos); }
void HeadlessUi::press(int button) { events().button(static_cast<MouseButton>(button), true); }
void HeadlessUi::release(int button) { events().button(static_cast<MouseButton>(button), false); }
void HeadlessUi::key(int glfw_key, int mods) {
  events().key(glfw_key, true, mods);
  events().key(glfw_key, false, mods);
}

// Press and release get a frame each, so the body sees the button held before it sees it let go.
void HeadlessUi::click(ImVec2 pos, const std::function<void()>& body, int button) {
  move(pos);
  press(button);
  frame(body);
  release(button);
  frame(body);
}

}  // namespace vantry
