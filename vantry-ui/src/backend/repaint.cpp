#include "vantry/repaint.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "backend/kit_context.hpp"

namespace vantry {

void kit_request_repaint_after(double seconds) {
  if (!std::isfinite(seconds)) return;
  double at = ImGui::GetTime() + std::max(seconds, 0.0);
  auto& d = detail::kit().repaint_deadline;
  if (!d || at < *d) d = at;
}

void request_repaint_after_animation(double seconds) {
  double predicted = std::max(static_cast<double>(ImGui::GetIO().DeltaTime), 0.0);
  kit_request_repaint_after(std::max(seconds, 0.0) + predicted + 0.002);
}

std::optional<double> kit_take_repaint_deadline() {
  auto& d = detail::kit().repaint_deadline;
  auto v = d;
  d.reset();
  return v;
}

std::optional<double> kit_peek_repaint_deadline() { return detail::kit().repaint_deadline; }

}  // namespace vantry
