#pragma once
// A serial line's settings as every Modbus view writes them ("8E1"), by the Modbus core's rule.
#include <string>

#include "mb/engine/profile.hpp"

namespace mb::ui {

// Data bits, parity letter and stop bits, each as the settings hold it: 8E1, 7O2.
std::string serial_line_text(const engine::LineSettings& line);

}  // namespace mb::ui
