/*
 * Turns drags, double-clicks and arrow keys on the panel's edge into a new side width. What has to
 * survive between frames lies in the kit's memory: the origin of a drag, its live width and
 * whether focus came from the user. A drag only updates the live width, and the release clears
 * both drag entries before the result is returned. When several inputs fall into one frame, the
 * later step wins: release, then double-click, then keys.
 */
#include "frame/frame_layout.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "vantry/events.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/response.hpp"

namespace korvel {
namespace {

ImGuiID handle_id() { return vantry::kit_global_id("korvel-side-resize"); }
ImGuiID live_id() { return vantry::kit_global_id("korvel-side-width-live"); }
ImGuiID origin_id() { return vantry::kit_global_id("korvel-side-width-origin"); }
ImGuiID glow_id() { return vantry::kit_global_id("korvel-side-resize-glow"); }
ImGuiID own_focus_id() { return vantry::kit_global_id("korvel-side-resize-focus"); }

// Scales one channel for the fade. All four channels, alpha included, are scaled alike, which
// keeps the colour premultiplied: at t = 0.5, 240 becomes 120 and 255 becomes 128.
std::uint8_t faded(std::uint8_t channel, float t) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(channel) * t), 0L, 255L));
}

}  // namespace

// A content width of 1000 allows 600, 1500 is cut from 900 to 720, and 200 is raised from 120 to
// 180. The result is never below side_width_min, which std::clamp requires of its upper bound.
float side_width_max(float content_width) { return std::min(720.0f, std::max(side_width_min, 0.6f * content_width)); }

float clamp_side_width(float width, float content_width) {
  // Has to come before the clamp, because NaN would pass through both std::clamp and std::round.
  if (!std::isfinite(width)) width = side_width_default;
  return std::round(std::clamp(width, side_width_min, side_width_max(content_width)));
}

std::optional<float> frame_layout_live_width() { return vantry::kit_memory_get<float>(live_id()); }

std::optional<float> frame_layout(float edge_x, float top, float bottom, float shown, float stored,
                                  float content_width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // At least one point high before clipping, even when bottom lies above top.
  ImRect rect(ImVec2(edge_x - 3.0f, top), ImVec2(edge_x + 3.0f, std::max(top + 1.0f, bottom)));
  rect.ClipWith(window->ClipRect);
  const ImGuiID id = handle_id();
  const vantry::Response r = vantry::kit_interact(id, rect, vantry::Sense::click_drag);
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<float> changed;

  // The drag's origin is the press position, so the width follows the pointer exactly. The
  // drag lasts while the button is held, also when the pointer leaves the strip.
  auto origin = vantry::kit_memory_get<std::pair<float, float>>(origin_id());
  if (r.drag_started && !origin && ImGui::IsMousePosValid(&io.MouseClickedPos[0])) {
    origin = std::pair<float, float>{io.MouseClickedPos[0].x, shown};
    vantry::kit_memory_set(origin_id(), *origin);
  }
  const bool dragging = origin && io.MouseDown[0];
  if (dragging && ImGui::IsMousePosValid(&io.MousePos)) {
    // Measured from the origin and not from the last frame, so rounding does not add up: pressed
    // at 300 with the panel 280 wide, a pointer at 350 gives 330.
    const float live = clamp_side_width(origin->second + (io.MousePos.x - origin->first), content_width);
    if (frame_layout_live_width() != live) {
      vantry::kit_memory_set(live_id(), live);
      vantry::kit_request_repaint_after(0);
    }
  } else if (origin && !dragging) {
    // Read before the entries are removed. If no valid pointer position arrived during the drag,
    // there is no live width and nothing is reported.
    auto live = frame_layout_live_width();
    vantry::kit_memory_remove(live_id());
    vantry::kit_memory_remove(origin_id());
    if (live) changed = *live;
  }
  if (r.double_clicked) changed = side_width_default;
  // Keyboard focus counts once the user gave it: a press on the handle, or Tab with the focus
  // ring showing. The focus ImGui places by itself on a window's first item does not.
  bool own_focus = vantry::kit_memory_get<bool>(own_focus_id()).value_or(false);
  if (r.held || r.clicked || (r.focused && vantry::kit_focus_visible().value_or(false))) own_focus = true;
  // Losing focus also drops the mark, so a later focus has to be earned again.
  if (!r.focused) own_focus = false;
  if (own_focus) vantry::kit_memory_set(own_focus_id(), true);
  else vantry::kit_memory_remove(own_focus_id());
  const bool focused = r.focused && own_focus;
  if (focused) {
    vantry::EventList& events = vantry::kit_events();
    const int right = events.consume_key_press(GLFW_KEY_RIGHT, 0) ? 1 : 0;
    const int left = events.consume_key_press(GLFW_KEY_LEFT, 0) ? 1 : 0;
    // Both keys in one frame cancel out. A step starts from the stored width: 300 goes to 316 or
    // 284, within the limits.
    const float delta = 16.0f * static_cast<float>(right - left);
    if (delta != 0.0f) changed = clamp_side_width(stored + delta, content_width);
  }

  const bool pointer = r.hovered || dragging || r.held;
  if (pointer) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  const float t = vantry::kit_animate_bool(glow_id(), pointer || focused, 0.15f);
  if (t > 0.0f) {
    const vantry::Color accent = vantry::premul(faded(53, t), faded(116, t), faded(240, t), faded(255, t));
    vantry::Painter::window().fill_rect(ImVec2(edge_x - 1.0f, top), ImVec2(edge_x + 1.0f, bottom), 0, accent);
  }
  vantry::kit_hover_tooltip(r, "Drag to resize - double-click to reset");
  return changed;
}

}  // namespace korvel
