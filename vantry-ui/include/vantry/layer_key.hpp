#pragma once
// What makes a layer's drawing the same, folded into one key as a view lists it: numbers, floats
// by their bits, texts by their bytes.
#include <bit>
#include <cstdint>
#include <string_view>

namespace vantry {

struct LayerKey {
  std::uint64_t value = 1469598103934665603ull;

  LayerKey& mix(std::uint64_t v) {
    value = (value ^ v) * 1099511628211ull + (value >> 29);
    return *this;
  }
  LayerKey& mix_float(float f) { return mix(std::bit_cast<std::uint32_t>(f)); }
  LayerKey& mix_text(std::string_view text) {
    for (const char c : text) mix(static_cast<unsigned char>(c));
    return mix(text.size());
  }
};

}  // namespace vantry
