#pragma once
// Small text functions of the frame area: the serial line notation, bytes as hex pairs and the
// parser of pasted hex frames.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/hex.hpp"

namespace mb {

enum class Parity : std::uint8_t { None, Even, Odd };

// Data bits, parity letter and stop bits: 8N1.
std::string serial_line_text(std::uint8_t data_bits, Parity parity, std::uint8_t stop_bits);
// "01 03 00 0A"; empty for no bytes.
using korv::hex_pairs_text;
// Reads pasted hex ("0x01 0x03, 00-0A") into bytes, or the error text.
std::expected<std::vector<std::uint8_t>, std::string> parse_hex_frame_text(std::string_view text);

}  // namespace mb
