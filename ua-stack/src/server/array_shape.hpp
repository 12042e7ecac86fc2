#pragma once
// Whether an array written to a variable fits the variable's ValueRank and ArrayDimensions.
#include <cstdint>
#include <vector>

#include "ua/types/builtins.hpp"

namespace ua::server {

// Bad_TypeMismatch when the array has another number of dimensions than `value_rank` asks for
// (a matrix into a one-dimensional variable), Bad_OutOfRange when a dimension is longer than
// the variable's fixed length for it (0 is any length); Good otherwise.
StatusCode check_array_shape(std::int32_t value_rank, const std::vector<std::uint32_t>& array_dimensions,
                             const Variant& value);

}  // namespace ua::server
