#pragma once
// The side panel's resize handle: a strip 3 points either side of the panel's edge. A drag keeps
// the live width in the kit's per-id memory and reports the final width once, on release; a
// double-click resets the width to 300; the arrow keys nudge it by 16 points while the handle
// has keyboard focus. A 2-point accent line fades in while it is hovered, dragged or focused.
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

// Draws the handle at `edge_x` from `top` to `bottom`, for a panel drawn `shown` wide whose
// stored width is `stored`. Returns the width to store when it changed in this frame.
std::optional<float> frame_layout(float edge_x, float top, float bottom, float shown, float stored,
                                  float content_width);

}  // namespace korvel
