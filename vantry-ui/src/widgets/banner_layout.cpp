/*
 * Works out a banner's content and note widths, both at least 1; the note gives up room only when
 * a right side stands beside it.
 */
#include "vantry/banner_layout.hpp"

#include <algorithm>

namespace vantry {

BannerLayout banner_layout(float available, float right_side, float gap) {
  BannerLayout out;
  out.content = std::max(1.0f, available - banner_margin_left - banner_margin_right);
  out.two_sided = available >= banner_two_sided_from;
  const float beside = out.two_sided && right_side > 0 ? right_side + gap : 0.0f;
  out.note = std::max(1.0f, out.content - beside);
  return out;
}

}  // namespace vantry
