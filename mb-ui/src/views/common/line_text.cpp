// A serial line's text through the Modbus core's one rule.
#include "views/common/line_text.hpp"

#include "mb/decoder.hpp"

namespace mb::ui {

std::string serial_line_text(const engine::LineSettings& line) {
  const mb::Parity parity = line.parity == engine::Parity::Even  ? mb::Parity::Even
                            : line.parity == engine::Parity::Odd ? mb::Parity::Odd
                                                                 : mb::Parity::None;
  return mb::serial_line_text(line.data_bits, parity, line.stop_bits);
}

}  // namespace mb::ui
