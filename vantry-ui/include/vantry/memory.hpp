#pragma once
// Typed per-id memory kept by the kit between frames, and animated values. ImGui's own
// storage is per window; this memory is per context, keyed by ImGuiID.
#include <any>
#include <optional>
#include <string_view>

#include <imgui.h>

namespace vantry {

// The id of a global key such as "vantry-ui-focus-visible" (hash of the text, seed 0).
ImGuiID kit_global_id(std::string_view key);

namespace detail {
std::any* memory_slot(ImGuiID id);
void memory_store(ImGuiID id, std::any value, bool persistent);
}  // namespace detail

template <class T>
std::optional<T> kit_memory_get(ImGuiID id) {
  std::any* slot = detail::memory_slot(id);
  if (slot == nullptr) return std::nullopt;
  if (const T* v = std::any_cast<T>(slot)) return *v;
  return std::nullopt;
}
// A temporary value (not persisted) unless persistent is set.
template <class T>
void kit_memory_set(ImGuiID id, T value, bool persistent = false) {
  detail::memory_store(id, std::any(std::move(value)), persistent);
}
void kit_memory_remove(ImGuiID id);
// Every value stored with persistent set, as the owner may save them.
std::size_t kit_memory_persistent_count();

// Easing functions of animated values.
enum class Easing { linear, expo_out };
float kit_ease(Easing easing, float x);

// A bool eased to a float over `duration` seconds of the input clock; asks for repaints
// while it moves. Starting a new movement starts from wherever the value is.
float kit_animate_bool(ImGuiID id, bool target, float duration, Easing easing = Easing::linear);

}  // namespace vantry
