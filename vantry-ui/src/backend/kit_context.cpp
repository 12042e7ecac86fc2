#include "backend/kit_context.hpp"

#include <algorithm>

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace vantry::detail {

namespace {

std::unordered_map<ImGuiContext*, KitContext>& contexts() {
  static std::unordered_map<ImGuiContext*, KitContext> all;
  return all;
}

// The context asked for last and its state: every widget asks many times a frame, mostly for
// one context. The map's nodes stay where they are until their context goes; a context gone on
// any thread makes every thread look again.
std::atomic<std::uint64_t> contexts_gone{0};
thread_local ImGuiContext* last_context = nullptr;
thread_local KitContext* last_state = nullptr;
thread_local std::uint64_t last_gone = 0;

// A context's state goes with it: a later context made at the same address starts afresh.
void forget_context(ImGuiContext* ctx, ImGuiContextHook*) {
  contexts().erase(ctx);
  contexts_gone.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

KitContext& kit() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const std::uint64_t gone = contexts_gone.load(std::memory_order_relaxed);
  if (ctx == last_context && last_state != nullptr && gone == last_gone) return *last_state;
  auto& all = contexts();
  auto it = all.find(ctx);
  if (it == all.end()) {
    if (ctx) {
      ImGuiContextHook hook;
      hook.Type = ImGuiContextHookType_Shutdown;
      hook.Callback = forget_context;
      ImGui::AddContextHook(ctx, &hook);
    }
    it = all.try_emplace(ctx).first;
  }
  last_context = ctx;
  last_state = &it->second;
  last_gone = gone;
  return it->second;
}

void register_focusable(ImGuiID id, bool editor) {
  ImGuiContext& g = *GImGui;
  auto& k = kit();
  if (k.recording) {
    // Two interactive items of one frame with one id are one widget to ImGui: a click or
    // typing meant for one reaches both. The recording marks the second.
    for (const auto& f : k.focus_order) {
      if (f.id != id) continue;
      DrawRecord r{};
      r.kind = DrawKind::text;
      if (k.record_rect) {
        r.min = k.record_rect->Min;
        r.max = k.record_rect->Max;
      }
      r.text = "duplicate id";
      r.widget = id;
      r.role = "duplicate-id";
      k.records.push_back(std::move(r));
      break;
    }
  }
  k.focus_order.push_back({id, g.CurrentWindow, editor});
}

namespace {

// A record that paints nothing: a state of the item `id` under the word `what` (a literal).
void record_mark(DrawKind kind, ImGuiID id, std::string_view what, const ImRect& rect) {
  auto& k = kit();
  if (!k.recording) return;
  DrawRecord r{};
  r.kind = kind;
  r.min = rect.Min;
  r.max = rect.Max;
  r.text = std::string(what);
  r.widget = id;
  r.role = what;
  k.records.push_back(std::move(r));
}

}  // namespace

void record_focus(ImGuiID id, const ImRect& rect) { record_mark(DrawKind::focus, id, "focus", rect); }

void record_marker(ImGuiID id, std::string_view what, const ImRect& rect) {
  record_mark(DrawKind::marker, id, what, rect);
}

void record_element(ImGuiID id, std::string_view role, const ImRect& rect) {
  auto& k = kit();
  k.record_widget = id;
  k.record_role = role;
  k.record_rect = rect;
}

void record(DrawRecord r) {
  auto& k = kit();
  if (!k.recording) return;
  // A paint after an element that lies outside it (a view's own text drawn next) belongs to
  // no element; the margin keeps focus rings and shadows with theirs.
  constexpr float margin = 4;
  const bool outside = k.record_rect && (r.max.x < k.record_rect->Min.x - margin || r.min.x > k.record_rect->Max.x + margin ||
                                         r.max.y < k.record_rect->Min.y - margin || r.min.y > k.record_rect->Max.y + margin);
  r.widget = outside ? 0 : k.record_widget;
  r.role = outside ? std::string_view() : k.record_role;
  k.records.push_back(std::move(r));
}

void forget_texts_outside(std::size_t from, const ImRect& clip, std::span<const ImGuiID> widgets) {
  auto& records = kit().records;
  if (from >= records.size()) return;
  const auto hidden = [&](const DrawRecord& r) {
    return r.kind == DrawKind::text && std::find(widgets.begin(), widgets.end(), r.widget) != widgets.end() &&
           (r.min.x >= clip.Max.x || r.max.x <= clip.Min.x);
  };
  records.erase(std::remove_if(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(), hidden), records.end());
}

}  // namespace vantry::detail
