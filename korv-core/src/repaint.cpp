/*
 * Turns a delay in seconds plus the predicted frame interval into a wait in nanoseconds, then asks
 * the Gui to repaint after it.
 */
#include <cmath>

#include "korv/gui.hpp"

namespace korv {

std::chrono::nanoseconds repaint_after_animation_delay(double delay_seconds, double predicted_interval) {
  // std::max(NaN, 0.0) returns NaN, so NaN is tested first; negatives become 0.
  double delay = std::isnan(delay_seconds) ? 0.0 : std::max(delay_seconds, 0.0);
  double predicted = std::isnan(predicted_interval) ? 0.0 : std::max(predicted_interval, 0.0);
  double total = delay + predicted + 0.002;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(total * 1e9)));
}

void request_repaint_after_animation(Gui& gui, double delay_seconds, std::source_location where) {
  gui.repaint_after(repaint_after_animation_delay(delay_seconds, gui.predicted_frame_interval()), where);
}

}  // namespace korv
