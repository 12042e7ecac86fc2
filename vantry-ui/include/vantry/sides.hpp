#pragma once
// Sides of a two-sided row: a side that adds nothing but its own area.
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace vantry {

// Opens a child area over `rect` with 6-pt item spacing, draws nothing in it and returns the
// part of it that was used (empty, at its top left).
ImRect sides_plain_side(const ImRect& rect, std::string_view id);

}  // namespace vantry
