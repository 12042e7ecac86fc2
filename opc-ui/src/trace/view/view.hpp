#pragma once
// The wire trace view over one store: each view's state, the class counts and the visible list
// rebuilt only when their keys change, the toolbar's fit, the selection rules, and the draw.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "trace/trace_records.hpp"
#include "views/common/toolbar_fit.hpp"

namespace opc::ui {

// The view state of a subscription filter (none: the whole connection), made on first use.
TraceViewState& trace_view_state(TraceStore& store, std::optional<std::uint32_t> filter);
// Publish, Read / Write and Browse / Call counts of what the view shows.
const std::array<std::uint64_t, 3>& trace_class_counts(TraceStore& store, const TraceViewState& state);
// The sequence numbers the view lists, newest first.
std::shared_ptr<const std::vector<std::uint64_t>> trace_visible_list(TraceStore& store, const TraceViewState& state,
                                                                     std::optional<std::uint32_t> filter);

// `segments` is 0 without the class filter.
ToolbarFit trace_toolbar_mode(float available, float segments, float problems, float follow);

// Pause and Follow: flips the pause and takes the store's next number as the cut-off.
void trace_toggle_pause(TraceStore& store, TraceViewState& state);

// Keeps one record selected: the newest visible one when none is, or when the selected one has
// left the store. Clears the field selection when the record changes.
void trace_keep_selection(const TraceStore& store, TraceViewState& state, const std::vector<std::uint64_t>& visible);
// The record an arrow key steps to from the selected row; none at the ends or when hidden.
std::optional<std::uint64_t> trace_key_step(const TraceViewState& state, const std::vector<std::uint64_t>& visible,
                                            bool up, bool down);
// A jump: selects the record and scrolls to it on the next frame.
void trace_jump(TraceViewState& state, std::uint64_t number);
// A click: selects the row's record without scrolling.
void trace_select(TraceViewState& state, std::uint64_t number);

struct TraceEmptyText {
  const char* title;
  const char* text;
};
// The empty state of a view whose visible list is empty.
TraceEmptyText trace_empty_text(const TraceStore& store, const TraceViewState& state,
                                std::optional<std::uint32_t> filter);

// The status row's security words of a mode.
const char* trace_security_text(std::uint8_t mode);

// Draws the whole view; what the user asks for goes to `actions`.
void trace_view(std::vector<OpcUiAction>& actions, const std::string& key, TraceStore& store,
                std::optional<std::uint32_t> filter);

}  // namespace opc::ui
