/*
 * Accepts an array's dimensions only when their product equals its element count; the span
 * returned points into that array.
 */
#include "model/text/matrix_shape.hpp"

namespace opc::ui {

std::optional<std::span<const std::int32_t>> matrix_dimensions(const VariantArray& array) {
  if (!array.values || !array.dimensions || array.dimensions->size() < 2) return std::nullopt;
  std::size_t count = 1;
  for (std::int32_t d : *array.dimensions) {
    if (d <= 0) return std::nullopt;
    count *= static_cast<std::size_t>(d);
    // Stopping here keeps the product from overflowing: {2, 4} over 6 elements ends at 8.
    if (count > array.values->size()) return std::nullopt;
  }
  if (count != array.values->size()) return std::nullopt;
  return std::span<const std::int32_t>(*array.dimensions);
}

}  // namespace opc::ui
