#pragma once
// A fixed region of the window: a borderless, unpadded ImGui window that neither moves nor
// comes to the front, which the shell's bars and areas are each drawn in.
#include <imgui.h>

namespace vantry {

// Begins the region from `min` to `max`; the caller ends it with ImGui::End() whatever this
// returns, as with ImGui::Begin.
bool begin_region(const char* id, ImVec2 min, ImVec2 max);

}  // namespace vantry
