#pragma once
// The one rule that puts a 1-pixel line on the pixel grid, for every drawer of the kit.
#include <cmath>

namespace vantry::detail {

// The centre of the physical pixel nearest to `v` (points) for `pixels_per_point` pixels a
// point (1 when it is not a positive number).
inline float pixel_centre(float v, float pixels_per_point) {
  if (!(pixels_per_point > 0)) pixels_per_point = 1;
  return (std::round(v * pixels_per_point - 0.5f) + 0.5f) / pixels_per_point;
}

}  // namespace vantry::detail
