#pragma once
// The deep links a Modbus tab applies once per distinct text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "views/views.hpp"

namespace mb::ui {

// Applies a tab's extra to its view state: a device tab takes "registers", "chart", "traffic",
// "block" and "reg:N" (N decimal, an optional "+", at most 2^64 - 1), anything else changing
// nothing; a map tab shows its JSON for "json", its diff for "diff", else its table.
void apply_tab_extra(ViewState& state, std::string_view extra);

}  // namespace mb::ui
