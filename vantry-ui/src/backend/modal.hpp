#pragma once
// Modal windows of the kit (dialogs and the command palette): a backdrop window over the
// whole screen and a frame window above it, kept in front of the windows behind them.
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry::detail {

// Draws the backdrop window `id` in the backdrop role over the whole screen and returns its
// response (a primary click or release on it counts as clicked).
Response modal_backdrop(const char* id, Palette pal);
// Registers the modal drawn now; the topmost one is the last drawn in the previous frame
// (or one that was not drawn then, being newly opened).
bool modal_register(ImGuiID id);
// Keeps the current window in front (unless a popup is open above it).
void modal_raise_current();
// The current window is a modal's frame: while it is the last one drawn, Tab and Shift+Tab
// move among its own items only.
void modal_frame_current();
// The screen less its safe-area insets, rounded to 1/32 pt.
ImRect content_rect();

}  // namespace vantry::detail
