#pragma once
// The deep links a Modbus tab applies once per distinct text, and the register context the
// frame decoder labels registers with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mb/ui/views.hpp"

namespace mb::ui {

// The decoder's register context: the map of the frame's unit, the first register's address,
// and two bytes the decoder keeps (set to 0 and 255 when a frame is opened from a tab).
struct DecoderContext {
  std::string map_file;
  std::uint16_t start_address = 0;
  std::uint8_t first_register_invalid = 0;
  std::uint8_t last_notation = 255;
  bool operator==(const DecoderContext&) const = default;
};

// Applies a tab's extra to its view state: a device tab takes "registers", "chart", "traffic",
// "block" and "reg:N" (N decimal, an optional "+", at most 2^64 - 1); anything else changes
// nothing.
void apply_tab_extra(ViewState& state, std::string_view extra);

}  // namespace mb::ui
