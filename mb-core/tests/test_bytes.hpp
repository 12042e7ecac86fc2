#pragma once
// Byte helpers for the Modbus core tests: frames written as hex text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "mb/decoder.hpp"

namespace mb_test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
  auto bytes = mb::parse_hex_frame_text(text);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

}  // namespace mb_test
