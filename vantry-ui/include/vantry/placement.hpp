#pragma once
// Where popups, menus, select lists and tooltips go: always inside the window's rectangle.
#include <imgui.h>
#include <imgui_internal.h>

namespace vantry {

// How a floating rectangle lines up with its anchor across: left edges together (the right
// edges together when that would pass the window's right edge), or centred on the anchor.
enum class PlaceAcross : unsigned char { start, centre };

// The top-left of a `size` rectangle for `anchor` inside `bounds`: below the anchor, `gap`
// apart, when it fits; else above it when that fits; else clamped into the bounds. Across as
// `across` says, then clamped. A rectangle larger than the bounds starts at their top-left.
ImVec2 kit_place_rect(const ImRect& anchor, ImVec2 size, const ImRect& bounds, float gap,
                      PlaceAcross across = PlaceAcross::start);
// `pos` moved as little as it takes to bring the `size` rectangle inside the bounds.
ImVec2 kit_clamp_rect(ImVec2 pos, ImVec2 size, const ImRect& bounds);

// The window's rectangle: the main viewport (never the screen).
ImRect kit_window_rect();

// For the popup window `popup` (an ImGui popup id) about to begin: its position from
// kit_place_rect with the size it had in its last frame, and a height limit of the window's
// height, so a taller list scrolls. A popup shown for the first time is hidden by ImGui for
// that frame while it measures itself.
void kit_place_next_popup(ImGuiID popup, const ImRect& anchor, float gap, PlaceAcross across = PlaceAcross::start);
// The same with a wished-for top-left (a list laid over its field, a menu at the pointer),
// clamped into the window.
void kit_place_next_popup_at(ImGuiID popup, ImVec2 wished);

}  // namespace vantry
