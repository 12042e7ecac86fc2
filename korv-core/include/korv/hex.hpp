#pragma once
// Bytes as hex text for people to read: the one writer every view and file uses, and the
// value of one hex digit, which every reader of hex text takes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korv {

// The value of one hexadecimal digit of either case; -1 for any other character.
constexpr int hex_digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Appends two upper-case hex digits per byte to `out`, `between` between bytes (nothing
// before the first or after the last): "01 03 0A FF" with the default, "01030AFF" with "".
void append_hex(std::string& out, std::span<const std::uint8_t> bytes, std::string_view between = " ");

// Two upper-case hex digits per byte, one space between bytes: "01 03 0A FF"; empty for no bytes.
std::string hex_pairs_text(std::span<const std::uint8_t> bytes);

}  // namespace korv
