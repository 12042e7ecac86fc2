#pragma once
// The shape of a matrix: the ArrayDimensions of a Variant array that count its elements exactly.
#include <cstdint>
#include <optional>
#include <span>

#include "opc/codec/values.hpp"

namespace opc::ui {

// The dimensions of a matrix whose elements they count exactly; none for a one-dimensional
// array, a dimension of 0 or less, or dimensions that do not fit the elements.
std::optional<std::span<const std::int32_t>> matrix_dimensions(const VariantArray& array);

}  // namespace opc::ui
