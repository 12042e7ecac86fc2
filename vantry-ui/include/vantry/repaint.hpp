#pragma once
// Repaint requests: the earliest deadline wins. The window loop sleeps until that deadline.
#include <optional>

namespace vantry {

// A repaint after `seconds` of the input clock (0 asks for the next frame).
void kit_request_repaint_after(double seconds);
// A timed repaint that never comes early: the delay plus the predicted frame interval plus
// 2 ms.
void request_repaint_after_animation(double seconds);
// The earliest requested deadline, in seconds of the input clock (ImGui::GetTime()), or
// nothing; taking it clears it.
std::optional<double> kit_take_repaint_deadline();
std::optional<double> kit_peek_repaint_deadline();

}  // namespace vantry
