#pragma once
// Bytes as hex text for people to read.
#include <cstdint>
#include <span>
#include <string>

namespace korv {

// Two upper-case hex digits per byte, one space between bytes: "01 03 0A FF"; empty for no bytes.
std::string hex_pairs_text(std::span<const std::uint8_t> bytes);

}  // namespace korv
