#include "window_options.hpp"

#include <algorithm>
#include <cmath>

namespace korvel {
namespace {

// Larger sizes than this are not windows any display can show; capping them also keeps the
// conversion to int defined.
constexpr float max_window_side = 32767.0f;

int window_side(float stored, int minimum) {
  if (!std::isfinite(stored)) return minimum;
  float side = std::clamp(stored, static_cast<float>(minimum), max_window_side);
  return static_cast<int>(std::lround(side));
}

}  // namespace

WindowOptions window_options(const Settings& settings) {
  WindowOptions options;
  options.width = window_side(settings.window[0], options.min_width);
  options.height = window_side(settings.window[1], options.min_height);
  options.maximized = settings.maximized;
  return options;
}

}  // namespace korvel
