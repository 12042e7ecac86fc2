/*
 * Writes bytes as uppercase hex pairs appended to a string: 0x0A 0xFF with ":" between them gives
 * "0A:FF", with no separator at either end, and empty input adds nothing.
 */
#include "korv/hex.hpp"

namespace korv {

void append_hex(std::string& out, std::span<const std::uint8_t> bytes, std::string_view between) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (bytes.empty()) return;
  out.reserve(out.size() + bytes.size() * (2 + between.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += between;
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
}

std::string hex_pairs_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex(out, bytes);
  return out;
}

}  // namespace korv
