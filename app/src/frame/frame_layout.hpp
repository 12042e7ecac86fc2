#pragma once
// The side panel's resize handle: a strip 3 points either side of the panel's edge that drags
// the width, keeps the live width in the kit's per-id memory while dragging, and reports the
// final width when the drag ends. A double-click resets the width.
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

namespace korvel {

inline constexpr float side_width_default = 300.0f;
inline constexpr float side_width_min = 180.0f;

// min(720, max(180, 0.6 × content width)).
float side_width_max(float content_width);
// A width as the layout uses it: 300 when not finite, clamped to 180 … max, rounded.
float clamp_side_width(float width, float content_width);

// The live width of a drag in progress, or nothing.
std::optional<float> frame_layout_live_width();

// Draws the handle at `edge_x` from `top` to `bottom`. Returns the final width when a drag
// ended (or a double-click reset it) in this frame.
std::optional<float> frame_layout(ImRect region, float edge_x, float top, float bottom, float width, float side_width,
                                  float content_width);

}  // namespace korvel
