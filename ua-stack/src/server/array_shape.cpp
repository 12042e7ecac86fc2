/*
 * Compares the dimensions of a written array with what the variable allows: first their number,
 * then each length.
 */
#include "server/array_shape.hpp"

#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {
constexpr std::int32_t scalar_or_one_dimension = -3;
constexpr std::int32_t one_or_more_dimensions = 0;
}  // namespace

StatusCode check_array_shape(std::int32_t value_rank, const std::vector<std::uint32_t>& array_dimensions,
                             const Variant& value) {
  // Scalars pass whatever the rank is; only arrays are judged here.
  if (!value.is_array) return status::Good;
  std::vector<std::uint64_t> lengths;
  if (value.dimensions && value.dimensions->size() > 1)
    for (auto d : *value.dimensions) lengths.push_back(d < 0 ? 0u : static_cast<std::uint64_t>(d));
  else
    lengths.push_back(value.values.size());
  const auto rank = static_cast<std::int64_t>(lengths.size());
  if (value_rank >= 1 && rank != value_rank) return status::BadTypeMismatch;
  if (value_rank == scalar_or_one_dimension && rank != 1) return status::BadTypeMismatch;
  // With array_dimensions {3, 0}, a 4 by 9 matrix is refused because 4 > 3, while 9 fits since 0
  // sets no limit.
  if (value_rank >= one_or_more_dimensions && array_dimensions.size() == lengths.size())
    for (std::size_t i = 0; i < lengths.size(); ++i)
      if (array_dimensions[i] != 0 && lengths[i] > array_dimensions[i]) return status::BadOutOfRange;
  return status::Good;
}

}  // namespace ua::server
