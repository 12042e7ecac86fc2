/*
 * Draws one server's History page each frame and turns its input into wishes for the flow to act
 * on later. The page itself never talks to the engine: history_submit leaves a query in pending,
 * and the header's buttons raise next_requested and export_requested. history_read_page runs from
 * top to bottom: prefill and first read, toolbar, notices, results header, inspector, then chart
 * and table or an empty state. Clicks are gathered while drawing and applied at the end, so one
 * frame shows one selection throughout.
 */
#include "views/history/page.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "actions/node_texts.hpp"
#include "actions/pages.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_status.hpp"
#include "views/common/detail_rows.hpp"
#include "views/common/empty_state.hpp"
#include "views/history/details.hpp"
#include "views/history/notice_line.hpp"
#include "views/history/notices.hpp"
#include "views/history/table.hpp"
#include "views/history/time_range.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"

namespace opc::ui::views {
namespace {

bool chartable(const SubscriptionRow& row) {
  if (row.history && !row.history->empty()) return true;
  if (!row.value) return false;
  const auto* scalar = std::get_if<WireValue>(&row.value->v);
  return scalar != nullptr && numeric_value(*scalar).has_value();
}

std::string index_form(const NodeId& node) { return node_id_text(node); }

const std::vector<std::string>& namespaces_of(const LiveConnection& c) {
  // Static, so the returned reference outlives the call when the connection has no list.
  static const std::vector<std::string> none;
  return c.namespaces ? *c.namespaces : none;
}

const SubscriptionRow* first_item_of(const LiveConnection& c, const NodeId& node) {
  for (const SubscriptionModel& sub : c.subscriptions)
    for (const SubscriptionRow& row : sub.rows)
      if (row.node == node) return &row;
  return nullptr;
}

// Casting a negative or too large double to uint32 is undefined, so the range is cut first: -5 and
// NaN give 0, 1000.4 gives 1000, 1e12 gives 4294967295.
std::uint32_t clamp_ms(double ms) {
  if (!std::isfinite(ms) || ms <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(ms), 4'294'967'295.0));
}

}  // namespace

HistoryState& history_state_for(std::map<std::string, HistoryState>& states, const std::string& connection) {
  // operator[] creates a blank state on first use; map references stay valid when other servers'
  // states are added or removed.
  return states[connection];
}

void open_history_node(std::map<std::string, HistoryState>& states, const std::string& connection,
                       std::string node_text) {
  HistoryState& s = history_state_for(states, connection);
  s.node_text = std::move(node_text);
  // Makes the next history_read_page read this node by itself; range, read kind and the earlier
  // result are left as they were.
  s.initialized = false;
}

// Takes the first chartable row in subscription order, skipping event and non-live subscriptions;
// empty when there is none.
std::string prefill_node_text(const LiveConnection& connection, NodeNotation notation) {
  for (const SubscriptionModel& sub : connection.subscriptions) {
    if (sub.events || !sub.live) continue;
    for (const SubscriptionRow& row : sub.rows) {
      if (!chartable(row)) continue;
      if (notation == NodeNotation::NamespaceUri)
        return node_id_notation_text(row.node, NodeNotation::NamespaceUri, namespaces_of(connection));
      return index_form(row.node);
    }
  }
  return {};
}

// The node field gets what the fixed widgets leave. fixed sums the widths toolbar uses plus 8 per
// gap: three gaps (24) for raw, five (40) for processed. With 900 available, segments 140 and
// button 120, raw leaves 466; processed leaves 130, under 200, so the button shrinks to 28 and the
// field gets 222. Change these numbers together with those in toolbar.
HistoryToolbarFit history_toolbar_fit(float available, float segments, float button, bool processed) {
  const float fixed = segments + 150 + (processed ? 190 + 130 + 40 : 24);
  HistoryToolbarFit fit;
  fit.field = available - fixed - button;
  if (fit.field < 200) {
    fit.compact = true;
    fit.field = available - fixed - 28;
  }
  fit.field = std::clamp(fit.field, 96.0f, 560.0f);
  return fit;
}

bool history_read_enabled(const HistoryState& state) {
  // A wish the flow has not taken yet counts as busy, so a second press cannot overwrite it.
  if (state.pending || state.next_requested) return false;
  return !state.result || !std::holds_alternative<HistoryReading>(state.result->status);
}

// Bad input leaves pending and the last result alone and stores just the error sentence; good
// input clears that sentence.
void history_submit(HistoryState& state, const std::vector<std::string>& namespaces, std::int64_t now_ms) {
  auto query = build_history_query(state, namespaces, now_ms);
  if (!query) {
    state.input_error = std::move(query.error());
    return;
  }
  state.input_error.reset();
  state.pending = std::move(*query);
}

std::string history_details_text(const HistoryQuery& query) {
  if (const auto* p = std::get_if<HistoryProcessed>(&query.details)) {
    const AggregateChoice& a = aggregate_choice(p->aggregate);
    return fmt::format("ReadProcessedDetails · {} (i={}) · {}", a.label, a.node,
                       interval_ms_text(clamp_ms(p->interval_ms)));
  }
  const auto& r = std::get<HistoryRaw>(query.details);
  return fmt::format("ReadRawModifiedDetails · NumValuesPerNode {} · ReturnBounds {}", r.max_values,
                     r.return_bounds ? "true" : "false");
}

// 360 on the right stays reserved, as in results_header's one-line limit; the text needs more than
// 120 of the rest, so 480 hides it and 481 shows it.
bool history_details_fit(float width_after_count) { return width_after_count - 360 > 120; }

// Names are tried in turn: the subscribed item's display name, the node index's label, the part of
// a String identifier after its last dot ("Storage.T301.Level" gives "Level"), then the whole
// NodeId. An identifier ending in a dot gives an empty part and so falls to the NodeId.
std::string history_series_label(const LiveConnection& connection, const HistoryQuery& query) {
  std::string name;
  if (const SubscriptionRow* row = first_item_of(connection, query.node); row != nullptr && !row->display_name.empty())
    name = row->display_name;
  if (name.empty() && connection.node_index) {
    if (auto it = connection.node_index->nodes.find(query.node);
        it != connection.node_index->nodes.end() && !it->second.label.empty())
      name = it->second.label;
  }
  if (name.empty()) {
    if (const auto* s = std::get_if<std::string>(&query.node.identifier)) {
      const auto dot = s->rfind('.');
      name = dot == std::string::npos ? *s : s->substr(dot + 1);
    }
  }
  if (name.empty()) name = index_form(query.node);
  if (const auto* p = std::get_if<HistoryProcessed>(&query.details))
    return fmt::format("{}({})", aggregate_choice(p->aggregate).label, name);
  return name;
}

std::string history_node_unit(const LiveConnection& connection, const NodeId& node) {
  const SubscriptionRow* row = first_item_of(connection, node);
  return row != nullptr ? row->unit.str() : std::string();
}

// A selection names a sample or gap, not a table position, which shifts as pages arrive; none when
// the row is gone.
std::optional<std::size_t> selected_row_position(const HistoryResult& result, const HistorySelection& selection) {
  if (!selection) return std::nullopt;
  for (std::size_t i = 0; i < result.rows.size(); ++i)
    if (result.rows[i] == *selection) return i;
  return std::nullopt;
}

// A table click wins over a chart pick in the same frame, and no click leaves the selection as it
// is.
void apply_history_clicks(HistoryState& state, std::optional<std::size_t> table_row, const ChartPick& chart) {
  if (!state.result) return;
  const HistoryResult& r = *state.result;
  if (table_row && *table_row < r.rows.size()) {
    state.selection = r.rows[*table_row];
    return;
  }
  // The sign is tested before the cast, since a negative value would wrap to a huge index.
  if (chart.kind == ChartPick::Kind::Sample && chart.value >= 0 &&
      static_cast<std::size_t>(chart.value) < r.samples.size()) {
    state.selection = HistoryRow{HistoryRow::Kind::Sample, static_cast<std::size_t>(chart.value)};
  } else if (chart.kind == ChartPick::Kind::Gap) {
    // The chart reports a gap by its start time while rows hold its index, so it is looked up; no
    // match changes nothing.
    for (std::size_t i = 0; i < r.chart.gaps.size(); ++i)
      if (r.chart.gaps[i].start == chart.value) {
        state.selection = HistoryRow{HistoryRow::Kind::Gap, i};
        return;
      }
  }
}

namespace {

using vantry::Role;

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
}

// One select of the toolbar, bound to a byte.
void select_byte(const char* caption, std::span<const std::string_view> labels, std::uint8_t& value, float width) {
  std::vector<std::string> options(labels.begin(), labels.end());
  // A stored byte past the last label shows the last one: 9 among 6 labels becomes 5. The labels
  // must not be empty, or size() - 1 wraps.
  std::size_t current = std::min<std::size_t>(value, options.size() - 1);
  if (vantry::kit_select(caption, options, current, width)) value = static_cast<std::uint8_t>(current);
}

void toolbar(HistoryState& state, const LiveConnection& connection, std::int64_t now_ms) {
  const vantry::Palette theme = vantry::kit_theme();
  const std::array<vantry::SegItem<std::uint8_t>, 2> kinds{{
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Raw", 0, true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Processed", 1, true},
  }};
  // The segments are measured before anything is drawn because the node field, drawn first, takes
  // what is left over.
  float segments = 0;
  for (const auto& k : kinds)
    segments += vantry::SegControl<std::uint8_t>::item_layout(k, false, theme[Role::text], theme[Role::text_faint]).width;
  vantry::KitButton read;
  read.glyph = std::string(vantry::icon_glyph("history").view());
  read.glyph_width = 14;
  read.label = "HistoryRead";
  read.kind = vantry::ButtonKind::primary;
  read.enabled = history_read_enabled(state);
  // strip_end is called even when strip_begin returns false; the early exit must keep the pair
  // matched.
  if (!strip_begin("history-toolbar", 46)) {
    strip_end();
    return;
  }
  const float available = ImGui::GetContentRegionAvail().x - 24;
  const HistoryToolbarFit fit = history_toolbar_fit(available, segments, vantry::kit_button_width(read), state.read_kind == 1);
  read.icon_only = fit.compact;
  float x = 12;
  strip_place(x, 30, 46);
  const vantry::Response node = vantry::kit_form_row("node", state.node_text, fit.field, false);
  // Must follow the field directly, as IsItemDeactivated asks about the last item. The Enter test
  // tells a confirmed entry from a click or Tab elsewhere.
  const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
  x += fit.field + 8;
  strip_place(x, 30, 46);
  select_byte("from", history_range_labels, state.range_choice, 150);
  x += 150 + 8;
  strip_place(x, 28, 46);
  vantry::SegControl<std::uint8_t>::show(state.read_kind, kinds);
  x += segments + 8;
  if (state.read_kind == 1) {
    std::array<std::string_view, 6> aggregates;
    // history_aggregates needs at least six entries; the stored choice is an index into them.
    for (std::size_t i = 0; i < aggregates.size(); ++i) aggregates[i] = history_aggregates[i].label;
    strip_place(x, 30, 46);
    select_byte("aggregate", aggregates, state.aggregate_choice, 190);
    x += 190 + 8;
    strip_place(x, 30, 46);
    select_byte("every", history_interval_labels, state.interval_choice, 130);
    x += 130 + 8;
  }
  strip_place(x, 28, 46);
  const bool pressed = vantry::kit_button(read).clicked;
  strip_end();
  (void)node;
  // Enter in the field bypasses the button, so the enabled state is tested again here.
  if (read.enabled && (pressed || entered)) history_submit(state, namespaces_of(connection), now_ms);
}

// Edits here only change the state's texts; a read starts from the toolbar.
void range_bar(HistoryState& state) {
  const vantry::Palette theme = vantry::kit_theme();
  if (!strip_begin("history-range", 46)) {
    strip_end();
    return;
  }
  strip_place(12, 30, 46);
  vantry::kit_form_row("range from", state.from_text, 230, false);
  strip_place(12 + 230 + 8, 30, 46);
  vantry::kit_form_row("to", state.to_text, 200, false);
  strip_place(12 + 230 + 8 + 200 + 8, 16, 46);
  text_label("UTC, as 2026-10-13 14:30. An empty \"to\" is now.", vantry::proportional(12), theme[Role::text_faint]);
  strip_end();
}

struct HeaderPress {
  bool next = false, export_csv = false;
};

// Needs state.result. Presses are returned because the state is read-only here; the caller stores
// them at the end of the frame. Buttons are placed from the right edge inward, with right holding
// the left edge of the last one placed.
HeaderPress results_header(const HistoryState& state) {
  HeaderPress press;
  const vantry::Palette theme = vantry::kit_theme();
  const HistoryResult& r = *state.result;
  if (!strip_begin("history-results", 32)) {
    strip_end();
    return press;
  }
  const bool processed = query_processed(r.query);
  strip_place(12, 16, 32);
  const ImVec2 before = ImGui::GetCursorScreenPos();
  count_line(r.samples.size(), processed ? "intervals" : "values", theme);
  // Reads the rectangle of the last item count_line drew, so nothing may be drawn in between.
  const float count_right = ImGui::GetItemRectMax().x;
  const float width_left = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - count_right;
  (void)before;
  if (history_details_fit(width_left)) {
    strip_place(count_right - ImGui::GetWindowPos().x + 10, 14, 32);
    vantry::TextJob job;
    job.add(history_details_text(r.query), vantry::proportional(11), theme[Role::text_muted]);
    const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), width_left - 360));
    const vantry::Response area = vantry::kit_allocate(g.size, ImGui::GetID("history-details"), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), area.rect.Min, g);
  }
  float right = ImGui::GetWindowWidth() - 12;
  vantry::KitButton csv;
  csv.glyph = std::string(vantry::icon_glyph("download").view());
  csv.label = "Export CSV";
  csv.kind = vantry::ButtonKind::quiet;
  csv.small = true;
  csv.enabled = !r.samples.empty();
  right -= vantry::kit_button_width(csv);
  strip_place(right, 24, 32);
  press.export_csv = vantry::kit_button(csv).clicked;
  // The cursor stays while its next page is read, so Next is then shown disabled; "Reading…"
  // appears only for a read without one.
  if (r.cursor) {
    vantry::KitButton next;
    next.glyph = std::string(vantry::icon_glyph("arrow-right").view());
    next.label = "Next " + number_text(history_max_values, 0);
    next.small = true;
    next.kind = vantry::ButtonKind::secondary;
    next.enabled = !std::holds_alternative<HistoryReading>(r.status);
    right -= vantry::kit_button_width(next) + 8;
    strip_place(right, 24, 32);
    press.next = vantry::kit_button(next).clicked;
    const vantry::Galley hint =
        vantry::kit_layout_plain("continuation point: more data", vantry::proportional(12), theme[Role::warning]);
    // The hint is measured here but drawn by continuation_hint, so its wording and font must match
    // in both places.
    right -= hint.size.x + 4 + 12 + 8;
    strip_place(right, 16, 32);
    continuation_hint(theme);
  } else if (std::holds_alternative<HistoryReading>(r.status)) {
    const vantry::Galley g = vantry::kit_layout_plain("Reading…", vantry::proportional(12), theme[Role::text_muted]);
    right -= g.size.x + 8;
    strip_place(right, 16, 32);
    text_label("Reading…", vantry::proportional(12), theme[Role::text_muted]);
  }
  strip_end();
  return press;
}

void notice_column(const std::vector<NoticeText>& notices) {
  const vantry::Palette theme = vantry::kit_theme();
  int n = 0;
  for (const NoticeText& notice : notices) {
    // The index keeps notices with the same title apart in ImGui's ID stack.
    ImGui::PushID(n++);
    history_notice_box(notice, theme);
    ImGui::PopID();
  }
}

}  // namespace

void history_read_page(NodeNotation notation, std::map<std::string, HistoryState>& states,
                       const LiveConnection& connection, std::int64_t now_ms) {
  const vantry::Palette theme = vantry::kit_theme();
  HistoryState& state = history_state_for(states, connection.id);
  ImGui::PushID(connection.id.c_str());
  // First show: prefill, then one read of whatever the field holds.
  if (!state.initialized) {
    // A blank field leaves initialized off, so the prefill is tried again each frame until an item
    // is chartable.
    if (korv::text::trim_white_space(state.node_text).empty()) state.node_text = prefill_node_text(connection, notation);
    if (!korv::text::trim_white_space(state.node_text).empty()) {
      state.initialized = true;
      history_submit(state, namespaces_of(connection), now_ms);
    }
  }
  toolbar(state, connection, now_ms);
  if (state.range_choice == 3) range_bar(state);
  if (const auto notice = input_notice(state)) notice_column({*notice});
  if (!state.result) {
    empty_state(vantry::icon_glyph("history").view(), "Read the history of a node",
                "Type a NodeId, pick a time range and press HistoryRead. Raw reads page through the "
                "server's values; Processed asks it for an aggregate.");
    // This exit must pop the connection's ID too; a missed pop would upset the IDs of what is
    // drawn after.
    ImGui::PopID();
    return;
  }
  const HeaderPress press = results_header(state);
  notice_column(result_notices(state));
  const HistoryResult& r = *state.result;
  const std::optional<std::size_t> selected_pos = selected_row_position(r, state.selection);
  const std::optional<HistoryRow> selected =
      selected_pos ? std::optional<HistoryRow>(r.rows[*selected_pos]) : std::nullopt;
  const std::string unit = history_node_unit(connection, r.query.node);
  const std::string panel_id = "history-inspector" + connection.id;
  vantry::InspectorHeader head;
  head.title = "HistoryRead";
  vantry::InspectorPanel::show(
      panel_id.c_str(), head, [&] { history_inspector_body(state, selected, unit, theme); },
      [&] { history_inspector_foot(theme, index_form(r.query.node)); });
  std::optional<std::size_t> table_click;
  ChartPick chart_pick;
  if (r.samples.empty()) {
    // The starting wording stands for a read under way; Done and Failed replace it.
    const char* title = "Reading the history";
    const char* text = "The server is answering the HistoryRead.";
    if (std::holds_alternative<HistoryDone>(r.status)) {
      title = "Nothing to chart";
      text = status_bad(r.status_code) ? "The server refused this read; the notice above says why."
                                       : "This read returned no values.";
    } else if (std::holds_alternative<HistoryFailed>(r.status)) {
      title = "The history was not read";
      text = "The notice above says why. Fix it and press HistoryRead.";
    }
    empty_state(vantry::icon_glyph("history").view(), title, text);
  } else {
    const std::string label = history_series_label(connection, r.query);
    std::optional<ChartPick> chart_selection;
    // Translates the table's selection for the chart, the reverse of apply_history_clicks: a
    // sample by index, a gap by start time. The bound check covers a chart rebuilt with fewer
    // gaps.
    if (state.selection && state.selection->kind == HistoryRow::Kind::Sample)
      chart_selection = ChartPick{ChartPick::Kind::Sample, static_cast<std::int64_t>(state.selection->index)};
    else if (state.selection && state.selection->index < r.chart.gaps.size())
      chart_selection = ChartPick{ChartPick::Kind::Gap, r.chart.gaps[state.selection->index].start};
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    ImGui::BeginGroup();
    ImGui::Dummy({0, 8});
    ImGui::PushItemWidth(-12);
    ImGui::BeginChild("history-chart-frame", {ImGui::GetContentRegionAvail().x - 12, 230 + 4}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    chart_pick = history_chart({r, label, unit, chart_selection, connection.id, theme});
    ImGui::EndChild();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    const bool same_day = same_utc_day(query_start_ms(r.query), query_end_ms(r.query));
    const bool whole = query_counts(r.query);
    const std::array<vantry::GridColumn, 3> columns{{
        {std::nullopt, query_processed(r.query) ? "interval start" : "SourceTimestamp", same_day ? 196.0f : 210.0f, false, false},
        {std::nullopt, "value", 120, true, false},
        {std::nullopt, "status", 260, false, false},
    }};
    vantry::RichGrid grid;
    const std::string grid_id = "history-grid" + connection.id;
    grid.id = ImGui::GetID(grid_id.c_str());
    grid.columns = columns;
    grid.row_count = r.rows.size();
    grid.theme = theme;
    grid.selected_row = selected_pos;
    // The painter captures locals by reference, which holds because show runs before they go out
    // of scope.
    grid.cell_painter = [&](const vantry::GridCellCtx& cell) { history_grid_body(cell, r, same_day, whole, theme); };
    const vantry::RichGridResponse response = grid.show();
    // The grid's row numbers are positions in r.rows, as apply_history_clicks expects.
    if (response.clicked) table_click = static_cast<std::size_t>(*response.clicked);
  }
  // Frame end: the clicks, and the wishes for the flow.
  apply_history_clicks(state, table_click, chart_pick);
  // Wishes are only raised here; run_history_flow clears them when it takes them.
  if (press.next) state.next_requested = true;
  if (press.export_csv) state.export_requested = true;
  ImGui::PopID();
}

}  // namespace opc::ui::views
