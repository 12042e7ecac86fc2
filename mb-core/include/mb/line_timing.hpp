#pragma once
// The silence that ends an RTU frame on a serial line, t3.5: the one value the engine keeps
// between frames and every view shows.
#include <cstdint>

namespace mb {

// Above this baud rate t3.5 is fixed.
inline constexpr std::uint32_t t35_fixed_above_baud = 19200;
inline constexpr std::uint32_t t35_fixed_us = 1750;

// t3.5 in whole microseconds: 3.5 characters of 11 bits, 38,500,000 / baud rounded up, at
// 19200 Bd and below (a baud of 0 counts as 1); 1750 above.
std::uint32_t t35_us(std::uint32_t baud);

}  // namespace mb
