#pragma once
// Bytes as hex text for people to read: the one writer every view and file uses.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korv {

// Appends two upper-case hex digits per byte to `out`, `between` between bytes (nothing
// before the first or after the last): "01 03 0A FF" with the default, "01030AFF" with "".
void append_hex(std::string& out, std::span<const std::uint8_t> bytes, std::string_view between = " ");

// Two upper-case hex digits per byte, one space between bytes: "01 03 0A FF"; empty for no bytes.
std::string hex_pairs_text(std::span<const std::uint8_t> bytes);

}  // namespace korv
