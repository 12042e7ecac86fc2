#include "vantry/headless.hpp"

#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace vantry {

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
  io.MousePos = {-FLT_MAX, -FLT_MAX};
}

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

void HeadlessUi::raw_frame(const std::function<void()>& body, bool record) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = static_cast<float>(delta_ + pending_advance_);
  if (io.DeltaTime <= 0) io.DeltaTime = 1e-4f;
  pending_advance_ = 0;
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
}

void HeadlessUi::frame(const std::function<void()>& body, bool record) {
  raw_frame(
      [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##headless", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        body();
        ImGui::End();
      },
      record);
}

void HeadlessUi::move(ImVec2 pos) { events().pointer(pos); }
void HeadlessUi::press(int button) { events().button(static_cast<MouseButton>(button), true); }
void HeadlessUi::release(int button) { events().button(static_cast<MouseButton>(button), false); }
void HeadlessUi::key(int glfw_key, int mods) {
  events().key(glfw_key, true, mods);
  events().key(glfw_key, false, mods);
}

void HeadlessUi::click(ImVec2 pos, const std::function<void()>& body, int button) {
  move(pos);
  press(button);
  frame(body);
  release(button);
  frame(body);
}

}  // namespace vantry
