#pragma once
// Toasts: a short notice that slides up in the lower right corner, stays four seconds and
// slides away. The owner keeps at most one toast in its slot.
#include <optional>
#include <span>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/theme.hpp"

namespace vantry {

struct Toast {
  std::string title;
  std::string detail;  // empty: none
  std::string glyph;
  std::optional<Color> colour;  // absent: success
  double started = 0;           // input time it was created, moved on by the time spent paused
  std::optional<double> paused_since;  // absent: running
};

// A toast started now (on the context's input clock).
Toast kit_toast_new(std::string title, std::string detail, std::string glyph, std::optional<Color> colour = {});

// A rectangle of this frame (a panel's foot of buttons, the status bar) that the toast rises
// above rather than cover. Called before the toast is shown.
void kit_toast_keep_clear(const ImRect& rect);

// Where a toast H high rests: its bottom 36 above the content's bottom, or just above the
// rectangles to keep clear in its column when it would cover one, as long as it still fits.
float toast_resting_bottom(const ImRect& content, float left, float height, std::span<const ImRect> keep_clear);

// Advances, draws or ends the toast in the slot; nothing when the slot is empty.
void kit_toast_show(std::optional<Toast>& slot);

}  // namespace vantry
