/*
 * Computes the Modbus CRC-16 a byte at a time from a table built at compile time. The update form
 * takes and returns the running value, so a message may be fed in pieces.
 */
#include "korv/crc16.hpp"

#include <array>

namespace korv {
namespace {

constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      // Bits leave from the low end, hence the right shift and the reversed polynomial 0xA001
      // (0x8005 mirrored).
      crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto table = make_table();

}  // namespace

std::uint16_t crc16_modbus_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ b) & 0xFFu]);
  }
  return crc;
}

std::uint16_t crc16_modbus(std::span<const std::uint8_t> bytes) { return crc16_modbus_update(0xFFFF, bytes); }

}  // namespace korv
