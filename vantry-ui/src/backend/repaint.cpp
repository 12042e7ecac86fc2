#include "vantry/repaint.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "backend/kit_context.hpp"
#include "korv/gui.hpp"

namespace vantry {

void kit_request_repaint_after(double seconds) {
  if (!std::isfinite(seconds)) return;
  double at = ImGui::GetTime() + std::max(seconds, 0.0);
  auto& k = detail::kit();
  ++k.repaint_asks;
  auto& d = k.repaint_deadline;
  if (!d || at < *d) d = at;
}

// The rule itself is korv-core's, shared with the shell and the front ends. A NaN or endless
// delay asks for nothing, as kit_request_repaint_after does; a negative one counts as none.
void request_repaint_after_animation(double seconds) {
  if (!(seconds < std::numeric_limits<double>::infinity())) return;
  // Past this the rule's nanosecond count would overflow; the repaint is as good as never.
  constexpr double longest = 1e9;
  const auto after = korv::repaint_after_animation_delay(std::min(seconds, longest),
                                                          static_cast<double>(ImGui::GetIO().DeltaTime));
  kit_request_repaint_after(std::chrono::duration<double>(after).count());
}

std::optional<double> kit_take_repaint_deadline() {
  auto& d = detail::kit().repaint_deadline;
  auto v = d;
  d.reset();
  return v;
}

std::optional<double> kit_peek_repaint_deadline() { return detail::kit().repaint_deadline; }

}  // namespace vantry
