#include "mb/line_timing.hpp"

namespace mb {

std::uint32_t t35_us(std::uint32_t baud) {
  if (baud > t35_fixed_above_baud) return t35_fixed_us;
  const std::uint64_t b = baud == 0 ? 1 : baud;
  // At most 38,500,000: always within 32 bits.
  return static_cast<std::uint32_t>((38'500'000ULL + b - 1) / b);
}

}  // namespace mb
