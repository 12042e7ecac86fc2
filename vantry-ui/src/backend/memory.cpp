/*
 * Keeps values and animations per widget id in the kit's state for the current ImGui context, so
 * they outlast the frame that made them. Animations run on ImGui's clock and ask for repaints
 * until they are done.
 */
#include "vantry/memory.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "backend/kit_context.hpp"
#include "vantry/repaint.hpp"

namespace vantry {

// Hashed with seed 0, so the id does not depend on ImGui's id stack.
ImGuiID kit_global_id(std::string_view key) { return ImHashData(key.data(), key.size(), 0); }

namespace detail {
std::any* memory_slot(ImGuiID id) {
  auto& m = kit().memory;
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second.value;
}
void memory_store(ImGuiID id, std::any value, bool persistent) {
  kit().memory[id] = MemoryEntry{std::move(value), persistent};
}
}  // namespace detail

void kit_memory_remove(ImGuiID id) { detail::kit().memory.erase(id); }

std::size_t kit_memory_persistent_count() {
  std::size_t n = 0;
  for (auto& [id, e] : detail::kit().memory) n += e.persistent ? 1 : 0;
  return n;
}

float kit_ease(Easing easing, float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  switch (easing) {
    case Easing::linear: return x;
    // At x = 0.5 this gives 1 - 2^-5, about 0.97. At 1 the formula would stop at 0.999, hence the
    // separate case.
    case Easing::expo_out: return x >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * x);
  }
  return x;
}

float kit_animate_bool(ImGuiID id, bool target, float duration, Easing easing) {
  auto& a = detail::kit().animations[id];
  double now = ImGui::GetTime();
  float goal = target ? 1.0f : 0.0f;
  // The first call for an id returns its goal at once, without animating.
  if (!a.initialised) {
    a = {goal, goal, now, duration, target, true};
    return goal;
  }
  auto current = [&](double t) {
    if (a.duration <= 0) return a.to;
    float x = static_cast<float>((t - a.start) / a.duration);
    return a.from + (a.to - a.from) * kit_ease(easing, x);
  };
  if (target != a.target) {
    // A change midway starts from the value shown now, so nothing jumps.
    a.from = current(now);
    a.to = goal;
    a.start = now;
    a.duration = duration;
    a.target = target;
  }
  float v = current(now);
  if (now - a.start < a.duration) kit_request_repaint_after(0);
  else v = a.to;
  return v;
}

}  // namespace vantry
