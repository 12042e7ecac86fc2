#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "views/common/shared.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

std::string unique_register_name(const std::vector<MapRegister>& registers, std::string_view name) {
  const auto taken = [&](std::string_view candidate) {
    return std::any_of(registers.begin(), registers.end(), [&](const MapRegister& r) { return r.name == candidate; });
  };
  if (!taken(name)) return std::string(name);
  for (std::size_t n = 2;; ++n) {
    std::string candidate = fmt::format("{}_{}", name, n);
    if (!taken(candidate)) return candidate;
  }
}

float fit_column_width(std::string_view text, float minimum) {
  if (text.empty()) return minimum;
  const auto galley = vantry::kit_layout_plain(text, vantry::monospace(12.5f), vantry::kit_theme()[vantry::Role::text]);
  return std::max(minimum, std::ceil(galley.size.x + 22));
}

}  // namespace mb::ui
