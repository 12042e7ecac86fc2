/*
 * Draws the wire trace of a store and settles, each frame, which records it lists. trace_view
 * fetches the view's state, lets the toolbar change it and then builds the visible list, so a
 * press on a filter or on Pause changes the list in the same frame. The class counts and the
 * visible list are cached in store.views under keys of view state and store generation. Each cache
 * has one slot for the whole store, so views with different keys replace each other's entry. While
 * a view is paused, records numbered at or above its cut-off stay out of both.
 */
#include "trace/view/view.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "model/text/value_text.hpp"
#include "model/text/service_class.hpp"
#include "trace/cells.hpp"
#include "trace/view/grid.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "views/common/empty_state.hpp"

namespace opc::ui {

TraceViewState& trace_view_state(TraceStore& store, std::optional<std::uint32_t> filter) {
  // The map inserts a default state for a new filter, and its references stay valid when other
  // filters are added later.
  return store.views.states[filter];
}

// Counts over the whole store: the subscription filter, the chosen class and "Problems only" do
// not change the numbers. The returned reference points into the cache, so the next rebuild
// overwrites what it shows.
const std::array<std::uint64_t, 3>& trace_class_counts(TraceStore& store, const TraceViewState& state) {
  const ClassCountKey key{state.cut_off, store.generation, state.paused};
  if (store.views.counts_key == key) return store.views.counts;
  std::array<std::uint64_t, 3> counts{};
  for (const TraceRecord& r : store.records) {
    // With a cut-off of 120, record 119 is the last one counted.
    if (state.paused && r.number >= state.cut_off) continue;
    const auto c = static_cast<std::size_t>(service_class(r.service));
    // A class outside 0 to 2 is counted nowhere, so the three counts can add up to less than the
    // number of records.
    if (c < counts.size()) ++counts[c];
  }
  store.views.counts_key = key;
  store.views.counts = counts;
  return store.views.counts;
}

std::shared_ptr<const std::vector<std::uint64_t>> trace_visible_list(TraceStore& store, const TraceViewState& state,
                                                                     std::optional<std::uint32_t> filter) {
  const VisibleListKey key{filter,          state.cut_off, store.generation, state.service_class,
                           state.paused,    state.problems_only};
  // The caller shares ownership of the list, so it stays alive while being drawn even if another
  // view replaces the cached one.
  if (store.views.visible_key == key && store.views.visible) return store.views.visible;
  std::vector<std::uint64_t> seqs = visible_trace_seqs(
      store, state.paused ? std::optional<std::uint64_t>(state.cut_off) : std::nullopt, state.service_class);
  if (filter) {
    // The filter holds the front end's own id, while the digests carry the server's ids, so it is
    // translated first.
    std::optional<std::uint32_t> server_id;
    for (const SubscriptionTraceInfo& info : store.views.subscriptions) {
      if (info.sub == *filter) server_id = info.server_id;
    }
    // Until the server has answered with an id no message can be matched, and the view lists
    // nothing.
    if (!server_id) {
      seqs.clear();
    } else {
      std::erase_if(seqs, [&](std::uint64_t n) {
        const MessageDigest* d = digest_for_seq(store, n);
        if (d == nullptr || (state.problems_only && !d->has_problem)) return true;
        // One message can name several subscriptions; it stays when the wanted one is among them.
        return std::find(d->subscription_ids.begin(), d->subscription_ids.end(), *server_id) == d->subscription_ids.end();
      });
    }
  } else if (state.problems_only) {
    std::erase_if(seqs, [&](std::uint64_t n) {
      const MessageDigest* d = digest_for_seq(store, n);
      return d == nullptr || !d->has_problem;
    });
  }
  store.views.visible_key = key;
  store.views.visible = std::make_shared<const std::vector<std::uint64_t>>(std::move(seqs));
  return store.views.visible;
}

// Picks the widest form that fits. Widths of 300, 110 and 70 need 300 + 110 + 70 + 8 + 12 = 500 in
// full, and 300 + 56 + 8 + 12 = 376 with both buttons counted at 28. So 500 gives Full, 400 gives
// IconButtons and 375 gives CompactSegments.
ToolbarFit trace_toolbar_mode(float available, float segments, float problems, float follow) {
  const int n = (segments > 0) + (problems > 0) + (follow > 0);
  const float full = segments + problems + follow + 4.0f * static_cast<float>(std::max(n, 1) - 1) + 12;
  const float compact = segments + 28 + 28 + (segments > 0 ? 8.0f : 4.0f) + 12;
  if (available >= full) return ToolbarFit::Full;
  if (available >= compact) return ToolbarFit::IconButtons;
  return ToolbarFit::CompactSegments;
}

void trace_toggle_pause(TraceStore& store, TraceViewState& state) {
  state.paused = !state.paused;
  state.cut_off = store.next_number;
}

namespace {

using vantry::Role;

std::vector<vantry::SegItem<std::uint8_t>> class_items(const std::array<std::uint64_t, 3>& counts) {
  std::vector<vantry::SegItem<std::uint8_t>> items(4);
  items[0].label = "All";
  items[0].value = trace_class_all;
  const char* labels[] = {"Publish", "Read / Write", "Browse / Call"};
  for (std::size_t i = 0; i < 3; ++i) {
    items[i + 1].label = labels[i];
    // The value is the index into the counts, the same number trace_class_counts derives from
    // service_class.
    items[i + 1].value = static_cast<std::uint8_t>(i);
    items[i + 1].secondary = number_text(static_cast<double>(counts[i]), 0);
  }
  return items;
}

vantry::KitButton problems_button(const TraceViewState& state, bool icon_only) {
  vantry::KitButton b;
  b.glyph = std::string(vantry::icon_glyph("alert-triangle").view());
  b.label = "Problems only";
  b.kind = vantry::ButtonKind::quiet;
  b.selected = state.problems_only;
  b.icon_only = icon_only;
  return b;
}

// Glyph and label name what a press will do, not the present state: a paused view offers "Follow".
vantry::KitButton follow_button(const TraceViewState& state, bool icon_only) {
  vantry::KitButton b;
  b.glyph = state.paused ? std::string(vantry::icon_glyph("play").view()) : std::string(vantry::icon_glyph("pause").view());
  b.label = state.paused ? "Follow" : "Pause";
  b.kind = vantry::ButtonKind::quiet;
  b.selected = state.paused;
  b.icon_only = icon_only;
  return b;
}

void toolbar(TraceStore& store, TraceViewState& state, std::optional<std::uint32_t> filter) {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const auto& counts = trace_class_counts(store, state);
  const auto items = class_items(counts);
  float segments = 0;
  if (!filter) {
    for (const auto& it : items) {
      segments += vantry::SegControl<std::uint8_t>::item_layout(it, false, theme[Role::text], theme[Role::text_faint]).width;
    }
    segments += 10;
  }
  // Both buttons are measured with their labels, whatever is drawn later, so the chosen mode does
  // not feed back into its own thresholds.
  const float problems = vantry::kit_button_layout(problems_button(state, false)).width;
  const float follow = vantry::kit_button_layout(follow_button(state, false)).width;
  const ToolbarFit mode = trace_toolbar_mode(width, segments, problems, follow);
  vantry::Painter::window().hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y + 37), theme[Role::separator]);
  const float mid = top.y + 18.5f;
  float x = top.x + 10;
  if (!filter) {
    ImGui::SetCursorScreenPos({x, mid - 14});
    auto current = state.service_class;
    if (vantry::SegControl<std::uint8_t>::show(current, items, mode == ToolbarFit::CompactSegments))
      state.service_class = current;
    // ImGui reports the rectangle of the last item, so this has to be read before the next button
    // is drawn.
    x = ImGui::GetItemRectMax().x + 4;
  }
  const auto pb = problems_button(state, mode != ToolbarFit::Full);
  const float pb_h = vantry::kit_button_layout(pb).height;
  ImGui::SetCursorScreenPos({x, mid - pb_h / 2});
  if (vantry::kit_button(pb).clicked) state.problems_only = !state.problems_only;
  const auto fb = follow_button(state, mode != ToolbarFit::Full);
  const auto fm = vantry::kit_button_layout(fb);
  ImGui::SetCursorScreenPos({top.x + width - 8 - fm.width, mid - fm.height / 2});
  if (vantry::kit_button(fb).clicked) trace_toggle_pause(store, state);
  ImGui::SetCursorScreenPos({top.x, top.y + 38});
}

}  // namespace

void trace_view(std::vector<OpcUiAction>& actions, const std::string& key, TraceStore& store,
                std::optional<std::uint32_t> filter) {
  ImGui::PushID(key.c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  TraceViewState& state = trace_view_state(store, filter);
  // A filtered view has no class control, so a class left in its state could not be undone by the
  // user.
  if (filter) state.service_class = trace_class_all;
  toolbar(store, state, filter);
  const auto visible = trace_visible_list(store, state, filter);
  trace_status_row(store, state, visible->size(), filter);
  if (visible->empty()) {
    const TraceEmptyText empty = trace_empty_text(store, state, filter);
    empty_state(vantry::icon_glyph("arrow-left-right").view(), empty.title, empty.text);
  } else {
    // The selection is settled against the visible list before the panel and the grid read it.
    trace_keep_selection(store, state, *visible);
    const std::optional<std::uint64_t> jump = trace_panel_step(actions, key, store, state);
    trace_grid(key, store, state, *visible, jump);
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

}  // namespace opc::ui
