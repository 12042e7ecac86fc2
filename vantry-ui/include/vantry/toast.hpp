#pragma once
// Toasts: a short notice that slides up in the lower right corner, stays four seconds and
// slides away. The owner keeps at most one toast in its slot.
#include <optional>
#include <string>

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

// Advances, draws or ends the toast in the slot; nothing when the slot is empty.
void kit_toast_show(std::optional<Toast>& slot);

}  // namespace vantry
