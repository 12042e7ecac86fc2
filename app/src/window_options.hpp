#pragma once
// What the GUI loop needs to open the one window, computed from the settings.
#include <string>

#include "app/settings.hpp"

namespace korvel {

inline constexpr int min_window_width = 960;
inline constexpr int min_window_height = 600;

struct WindowOptions {
  std::string title = "Korvel";
  std::string app_id = "korvel";  // the X11 class and instance name
  int width = 1440;               // inner size in points
  int height = 900;
  int min_width = min_window_width;
  int min_height = min_window_height;
  bool maximized = false;
};

// The stored size raised to at least the minimum (a component that is not a number opens at
// the minimum), the minimum size, and the stored maximized state.
WindowOptions window_options(const Settings& settings);

}  // namespace korvel
