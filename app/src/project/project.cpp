#include "project/project.hpp"

#include <cmath>

namespace korvel {

bool operator==(const Pair& a, const Pair& b) {
  // Tolerances compare by value and sign, so that -0 and 0 stay apart in round trips.
  const bool same_tolerance =
      a.tolerance.has_value() == b.tolerance.has_value() &&
      (!a.tolerance || (*a.tolerance == *b.tolerance && std::signbit(*a.tolerance) == std::signbit(*b.tolerance)));
  return a.id == b.id && a.label == b.label && a.source == b.source && a.published == b.published &&
         a.via == b.via && same_tolerance;
}

}  // namespace korvel
