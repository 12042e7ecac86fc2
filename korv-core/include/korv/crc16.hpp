#pragma once
// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR, computed
// byte-wise with the 256-entry table. On the wire the low byte goes first.
#include <cstddef>
#include <cstdint>
#include <span>

namespace korv {

std::uint16_t crc16_modbus(std::span<const std::uint8_t> bytes);
// Continues a running CRC (start with 0xFFFF) over more bytes.
std::uint16_t crc16_modbus_update(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace korv
