#include "placeholder_app.hpp"

#include <utility>

#include <imgui.h>

#include "app_mark.hpp"
#include "ready.hpp"

namespace korvel {
namespace {

// The dark palette's window role.
constexpr unsigned char window_role[3] = {0x1E, 0x1F, 0x22};
constexpr float mark_side = 128.0f;  // points

}  // namespace

PlaceholderApp::PlaceholderApp(Settings settings, std::optional<std::filesystem::path> settings_path,
                               std::optional<std::filesystem::path> ready_path)
    : settings_(std::move(settings)), settings_path_(std::move(settings_path)), ready_path_(std::move(ready_path)) {}

PlaceholderApp::~PlaceholderApp() { release_app_mark(); }

std::array<float, 4> PlaceholderApp::clear_color() const {
  return {window_role[0] / 255.0f, window_role[1] / 255.0f, window_role[2] / 255.0f, 1.0f};
}

void PlaceholderApp::update() {
  ImDrawList* draw_list = ImGui::GetBackgroundDrawList();
  ImVec2 size = ImGui::GetIO().DisplaySize;
  draw_list->AddRectFilled(ImVec2(0, 0), size, IM_COL32(window_role[0], window_role[1], window_role[2], 255));
  ImVec2 centre(size.x * 0.5f, size.y * 0.5f);
  ImVec2 min(centre.x - mark_side * 0.5f, centre.y - mark_side * 0.5f);
  draw_app_mark(draw_list, min, ImVec2(min.x + mark_side, min.y + mark_side));
}

void PlaceholderApp::frame_presented() {
  // The end of the first frame, once it is on the screen: the ready file, once.
  if (auto ready = std::exchange(ready_path_, std::nullopt)) write_ready_file(*ready);
}

void PlaceholderApp::on_exit() {
  // A running writer finishes first, so the final save never overlaps it.
  settings_writer_.join();
  if (std::exchange(pending_change_, std::nullopt) && settings_path_) settings_.save(*settings_path_);
}

}  // namespace korvel
