/*
 * Draws the status row, the selected record's message panel and the grid of the trace view, and
 * keeps the selection they share in TraceViewState. The panel hands back a jump, which trace_grid
 * carries out; without one, the grid looks at the arrow keys. A jump sets both the selection and a
 * scroll target, and the target is used up when the grid is next drawn. Rows are positions in the
 * visible list, while selection and jumps hold record numbers, so they survive new rows being
 * added.
 */
#include "trace/view/grid.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "model/text/value_text.hpp"
#include "trace/cells.hpp"
#include "trace/message_panel/panel.hpp"
#include "trace/view/selection_input.hpp"
#include "trace/view/view.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

using vantry::Role;

// Falls back to the first visible record when nothing is selected or the selected record has left
// the store. A record that is merely filtered out stays selected, and an empty list changes
// nothing, so the selection is still there when the filters are cleared.
void trace_keep_selection(const TraceStore& store, TraceViewState& state, const std::vector<std::uint64_t>& visible) {
  if (visible.empty()) return;
  if (!state.selected || find_trace_record(store, *state.selected) == nullptr) {
    // The field is an index into one record's dissection and means nothing for another record.
    if (state.selected != visible.front()) state.selected_field.reset();
    state.selected = visible.front();
  }
}

std::optional<std::uint64_t> trace_key_step(const TraceViewState& state, const std::vector<std::uint64_t>& visible,
                                            bool up, bool down) {
  // A step needs a selected record that is in the visible list; if it is filtered out, the arrows
  // do nothing.
  if (!state.selected) return std::nullopt;
  const auto it = std::find(visible.begin(), visible.end(), *state.selected);
  if (it == visible.end()) return std::nullopt;
  // Up wins only when there is a row above; otherwise a Down of the same frame still steps.
  if (up && it != visible.begin()) return *(it - 1);
  if (down && it + 1 != visible.end()) return *(it + 1);
  return std::nullopt;
}

// Selecting the same record again keeps its picked field; only a change of record clears it.
void trace_select(TraceViewState& state, std::uint64_t number) {
  if (state.selected != number) state.selected_field.reset();
  state.selected = number;
}

// Unlike a click on a row, which is already in view, a jump can lead to a row far off, so it also
// asks the grid to scroll.
void trace_jump(TraceViewState& state, std::uint64_t number) {
  trace_select(state, number);
  state.scroll_target = number;
}

TraceEmptyText trace_empty_text(const TraceStore& store, const TraceViewState& state,
                                std::optional<std::uint32_t> filter) {
  if (store.records.empty()) {
    return {"No messages yet", "The service calls of this session appear here as the engine sends and receives them."};
  }
  // Problems only can empty the list even when the subscription has traffic, so with it on the
  // text speaks of filters and not of missing Publish messages.
  if (!filter || state.problems_only) return {"No messages match", "Clear the filters or turn off Problems only."};
  return {"No Publish traffic for this subscription",
          "Its PublishResponses and the acknowledgements in PublishRequests are listed here."};
}

// Any mode other than 1 and 2 reads as no security.
const char* trace_security_text(std::uint8_t mode) {
  if (mode == 1) return "signed, not encrypted";
  if (mode == 2) return "bytes on the wire, encrypted · shown as the client encoded them";
  return "no security: this is the wire";
}

// The row is 32 high with its separator at 31. The left side is laid out first, since the security
// words get only the width it leaves; both ways out put the cursor at the row's lower edge for
// what is drawn next.
void trace_status_row(const TraceStore& store, const TraceViewState& state, std::uint64_t visible,
                      std::optional<std::uint32_t> filter) {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y + 31), theme[Role::separator]);
  const float mid = top.y + 15.5f;
  ImGui::SetCursorScreenPos({top.x + 12, mid - 8});
  ImGui::BeginGroup();
  trace_count_caption(visible, filter, theme);
  ImGui::EndGroup();
  float x = ImGui::GetItemRectMax().x + 12;
  const vantry::Galley kept = vantry::kit_layout_plain(
      fmt::format("{} kept · newest first", number_text(static_cast<double>(store.records.size()), 0)),
      vantry::proportional(12), theme[Role::text_muted]);
  vantry::paint_galley(painter, {x, mid - kept.size.y / 2}, kept);
  ImGui::SetCursorScreenPos({x, mid - kept.size.y / 2});
  // Painted text is no ImGui item, so the Dummy claims its space in the layout.
  ImGui::Dummy(kept.size);
  x += kept.size.x + 12;
  if (state.paused) {
    ImGui::SetCursorScreenPos({x, mid - 8});
    paused_badge(theme);
    x = ImGui::GetItemRectMax().x + 12;
  }
  // The security words take what the left side leaves (less the lock's box and its gap), cut
  // with "…" on a narrow view rather than drawn over the counts.
  const float right = top.x + width - 12;
  // With right at 588 and x at 300 the words get 264. Words that fill it start at 324, and the
  // lock's box spans 300 to 312, just touching x.
  const float room = right - x - 12 - 12;
  if (room <= 0) {
    ImGui::SetCursorScreenPos({top.x, top.y + 32});
    return;
  }
  const vantry::Galley words = vantry::kit_layout(vantry::kit_one_line(
      vantry::TextJob{}.add(trace_security_text(store.security_mode), vantry::proportional(12), theme[Role::text_faint]),
      room));
  vantry::paint_galley(painter, {right - words.size.x, mid - words.size.y / 2}, words);
  // The lock's 12-pt box stands one item gap (12) left of the words.
  const ImVec2 lock{right - words.size.x - 12 - 6, mid};
  static constexpr auto open = vantry::icon_glyph("lock-open");
  static constexpr auto shut = vantry::icon_glyph("lock");
  vantry::kit_paint_glyph(painter, lock, store.security_mode == 0 ? open.view() : shut.view(), 12,
                          theme[Role::text_faint]);
  ImGui::SetCursorScreenPos({top.x, top.y + 32});
}

std::optional<std::uint64_t> trace_panel_step(std::vector<OpcUiAction>& actions, const std::string& key,
                                                 TraceStore& store, TraceViewState& state) {
  if (!state.selected) return std::nullopt;
  const TraceRecord* record = find_trace_record(store, *state.selected);
  if (record == nullptr) return std::nullopt;
  TraceMessageInput input{trace_message_texts(store, *record), *record, trace_record_dissection(store, *record),
                            state.selected_field, state.field_scroll, key};
  // The scroll request is already copied into input and holds for one frame. It is cleared before
  // the clicks are applied, because a newly picked field sets it again for the next frame.
  state.field_scroll = false;
  TraceMessageClicks outcome;
  trace_message_panel(input, outcome);
  return apply_panel_clicks(actions, state, *record, outcome);
}

void trace_grid(const std::string& key, TraceStore& store, TraceViewState& state,
                const std::vector<std::uint64_t>& visible, std::optional<std::uint64_t> jump) {
  // A text field or a button that Tab focused wants the keys; the arrows are then theirs.
  if (!jump && !views::text_input_active() && !vantry::kit_keyboard_focus_shown()) {
    jump = trace_key_step(state, visible, views::plain_key_pressed(ImGuiKey_UpArrow),
                          views::plain_key_pressed(ImGuiKey_DownArrow));
  }
  // Turns a record number into its row in the visible list; a record that is filtered out has no
  // row, so it is neither highlighted nor scrolled to.
  const auto row_of = [&](std::optional<std::uint64_t> n) -> std::optional<std::uint64_t> {
    if (!n) return std::nullopt;
    const auto it = std::find(visible.begin(), visible.end(), *n);
    if (it == visible.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - visible.begin());
  };
  const std::optional<std::uint64_t> scroll = row_of(state.scroll_target);
  // The target is cleared even if its record has no row, so it cannot scroll the grid in some
  // later frame. The jump at the end sets a new one after this, for the next frame.
  state.scroll_target.reset();
  // The order must match TraceColumn, since the cell painter casts the column index to it.
  static const std::array<vantry::GridColumn, 8> columns = {{
      {std::nullopt, "time", 114, false, false},
      {std::nullopt, "", 22, false, false},
      {std::nullopt, "service", 140, false, false},
      {std::nullopt, "handle", 62, true, false},
      {std::nullopt, "summary", 140, false, true},
      {std::nullopt, "bytes", 58, true, false},
      {std::nullopt, "ms", 44, true, false},
      {std::nullopt, "status", 156, false, false},
  }};
  const vantry::Palette theme = vantry::kit_theme();
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(fmt::format("trace-grid{}", key).c_str());
  grid.columns = columns;
  grid.row_count = visible.size();
  grid.theme = theme;
  grid.selected_row = row_of(state.selected);
  grid.scroll_to_row = scroll;
  // The painter captures locals by reference, so it may run only while this function does.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    const TraceCell c = trace_cell_text(store, visible, static_cast<std::size_t>(cell.row),
                                        static_cast<TraceColumn>(cell.column));
    // The time, handle, bytes and ms columns use the monospace font.
    const bool mono = cell.column == 0 || cell.column == 3 || cell.column == 5 || cell.column == 6;
    const vantry::FontId font = mono ? vantry::monospace(12.5f) : vantry::proportional(13);
    if (c.icon) {
      vantry::grid_cell_status(cell, *c.icon, theme[c.icon_colour], c.text, theme[c.colour]);
    } else if (c.secondary) {
      vantry::grid_cell_text_pair(cell, c.text, theme[c.colour], *c.secondary, theme[Role::text_faint], font);
    } else {
      vantry::grid_cell_text(cell, c.text, font, theme[c.colour]);
    }
  };
  const vantry::RichGridResponse response = grid.show();
  if (response.clicked && *response.clicked < visible.size()) {
    trace_select(state, visible[static_cast<std::size_t>(*response.clicked)]);
  }
  // Coming after the click, the jump wins when both happen in one frame.
  if (jump) trace_jump(state, *jump);
}

}  // namespace opc::ui
