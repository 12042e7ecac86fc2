/*
 * Draws a loaded recording: a strip with the tab choice, the notices, then the chosen tab. The
 * recording is read-only here; what the user changes lives in the RecordingViewState, which the
 * tabs share, so a click on an event can open the packets tab at its packet. The recording_model
 * functions do the filtering, selecting and resampling, and are called again each frame. Outgoing
 * requests are added to the caller's list and are not carried out here.
 */
#include "views/recordings/recordings_view.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/durations.hpp"
#include "vantry/buttons.hpp"
#include "vantry/chart.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/severity.hpp"
#include "views/common/draw.hpp"
#include "model/text/texts.hpp"
#include "views/packets/packets_view.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::MqttValueSeries;

// Places the tab choice at the left, the copy button at the right, and the summary line in what is
// left between them.
void top_strip(const RecordedSession& recorded, RecordingViewState& state, std::string_view folder,
               std::vector<MqttUiRequest>& actions) {
  static constexpr auto chart = vantry::icon_glyph("chart-line");
  static constexpr auto arrows = vantry::icon_glyph("arrow-left-right");
  static constexpr auto radio = vantry::icon_glyph("radio");
  static constexpr auto copy = vantry::icon_glyph("copy");
  const vantry::Palette pal = vantry::kit_theme();
  const auto& rec = recorded.recording;
  const ImVec2 at = strip_row(38);
  // The controls below are set at absolute positions inside the strip, so the cursor that follows
  // strip_row is kept here and put back at the end; otherwise the next widget would start beside
  // the last one drawn.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 37 / 2.0f;
  ImGui::SetCursorScreenPos({at.x + 10, mid - 14});
  const std::array<vantry::SegItem<RecordingTab>, 3> tabs{{
      {std::string(chart.view()), std::nullopt, korv::group_digits(rec.series.size()), std::nullopt, "Values",
       RecordingTab::values, true},
      {std::string(arrows.view()), std::nullopt, korv::group_digits(rec.packets.size()), std::nullopt, "Packets",
       RecordingTab::packets, true},
      {std::string(radio.view()), std::nullopt, korv::group_digits(rec.events.size()), std::nullopt, "Events",
       RecordingTab::events, true},
  }};
  // Writes the clicked tab straight into the state, and the caller switches on it afterwards, so
  // the new tab is drawn in the same frame.
  vantry::SegControl<RecordingTab>::show(state.tab, tabs);
  // Reads the rectangle of the last item, so it has to come right after the segmented control and
  // before another item is added.
  const float left_end = ImGui::GetItemRectMax().x;
  vantry::KitButton button;
  button.glyph = std::string(copy.view());
  button.label = "Copy folder path";
  button.kind = vantry::ButtonKind::quiet;
  // The width is measured before drawing because the button is aligned to the right: in a strip
  // 1000 wide, a button of 130 starts at 862.
  const float bw = vantry::kit_button_width(button);
  float right = at.x + width - 8 - bw;
  ImGui::SetCursorScreenPos({right, mid - 14});
  if (vantry::kit_button(button).clicked) {
    ImGui::SetClipboardText(std::string(folder).c_str());
    actions.emplace_back(ui_request::Notice{"Folder path copied", std::string(folder), std::string(copy.view())});
  }
  right -= 4;
  // In a narrow window, with 200 pixels or less between the tabs and the button, the line is left
  // out.
  if (right - left_end > 200) {
    const std::string line = recording_summary_line(rec);
    const vantry::Galley g = vantry::kit_layout_plain(line, vantry::proportional(12), pal[vantry::Role::text_faint]);
    const float x = std::max(left_end + 8, right - g.size.x);
    ImGui::SetCursorScreenPos({x, mid - g.size.y / 2});
    ImGui::PushClipRect({x, at.y}, {right, at.y + 38}, true);
    sized_text_label(line, vantry::proportional(12), pal[vantry::Role::text_faint]);
    ImGui::PopClipRect();
  }
  ImGui::SetCursorScreenPos(after);
}

// Lists the recorded events in stored order; a click on a row goes through open_recording_event,
// which may also change the tab.
void events_tab(const RecordedSession& recorded, RecordingViewState& state) {
  static constexpr auto radio = vantry::icon_glyph("radio");
  const vantry::Palette pal = vantry::kit_theme();
  const auto& events = recorded.recording.events;
  const ImVec2 at = strip_row(32);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({at.x + 12, at.y + 8});
  count_heading(korv::group_digits(events.size()), "events");
  ImGui::SameLine(0, 12);
  painted_text("oldest first", vantry::proportional(12), pal[vantry::Role::text_muted]);
  ImGui::SetCursorScreenPos(after);
  // The heading with its zero count is already drawn; the return skips just the grid.
  if (events.empty()) {
    vantry::kit_empty_state(radio.view(), "No events",
                            "No birth, death, seq gap, CONNACK, DISCONNECT or STATE while it recorded.");
    return;
  }
  static const std::array<vantry::GridColumn, 5> columns{{
      {std::nullopt, "time", 118, false, false},
      {std::nullopt, "event", 100, false, false},
      {std::nullopt, "topic", 260, false, true},
      {std::nullopt, "detail", 260, false, true},
      {std::nullopt, "packet", 64, true, false},
  }};
  vantry::RichGrid grid;
  // The recording's name is part of the id, so grids of different recordings do not share one
  // ImGui id.
  const std::string id = fmt::format("mq-rec-events{}", recorded.profile.name);
  grid.id = ImGui::GetID(id.c_str());
  grid.columns = columns;
  grid.row_count = events.size();
  grid.theme = pal;
  grid.selected_row = state.selected_event;
  // Captures locals by reference, so it may run only while this function does, during grid.show()
  // below.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= events.size()) return;
    const auto& e = events[cell.row];
    switch (cell.column) {
      case 0:
        vantry::grid_cell_text(cell, time_of_day_ms(e.time_ms), vantry::monospace(12.5f), pal[vantry::Role::text_faint]);
        break;
      case 1: {
        // Deaths, sequence gaps and refusals are told apart by their exact event text; a name
        // spelled differently gets the plain colour.
        const bool warn = e.event == "NDEATH" || e.event == "DDEATH" || e.event == "seq gap" || e.event == "refused";
        vantry::grid_cell_text(cell, e.event, vantry::monospace(12.5f),
                               warn ? pal[vantry::Role::warning] : pal[vantry::Role::text]);
        break;
      }
      case 2:
        vantry::grid_cell_text_job(cell, topic_path_job({}, e.topic, pal[vantry::Role::text], pal[vantry::Role::text_faint]));
        break;
      case 3: vantry::grid_cell_text(cell, e.detail, vantry::monospace(12.5f), pal[vantry::Role::text_muted]); break;
      case 4:
        // An event without a number leaves the cell blank.
        if (e.number) vantry::grid_cell_text(cell, fmt::format("{}", *e.number), vantry::monospace(12.5f), pal[vantry::Role::link]);
        break;
      default: break;
    }
  };
  const auto r = grid.show();
  // The tab switch for this frame has already been made, so an event that names a packet shows the
  // packets tab from the next frame on.
  if (r.clicked) open_recording_event(state, events, static_cast<std::size_t>(*r.clicked));
}

// Fills the inspector for the selected series: its fields first, then a chart, or a note when it
// has no numeric points.
void series_inspector(const MqttValueSeries& s) {
  static constexpr auto chart_glyph = vantry::icon_glyph("chart-line");
  const vantry::Palette pal = vantry::kit_theme();
  // Paired with the PopStyleVar at the end; an early return between the two would leave ImGui's
  // style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  const auto mono = [&](std::string_view text, vantry::Role role) {
    vantry::TextJob job;
    job.add(text, vantry::monospace(12), pal[role]);
    return job;
  };
  field_row("Topic", mono(s.topic, vantry::Role::text));
  if (!s.metric.empty()) field_row("Metric", mono(s.metric, vantry::Role::text));
  field_row("Type", mono(s.value_type, vantry::Role::text_muted));
  field_row("Last", mono(s.last_value, vantry::Role::text));
  // The span comes from the first and last points, so a series without numeric points has no such
  // row.
  if (!s.points.empty()) {
    vantry::TextJob job = mono(time_of_day_ms(s.points.front().time_ms), vantry::Role::text_muted);
    job.add(" to ", vantry::proportional(12), pal[vantry::Role::text_faint]);
    job.add(time_of_day_ms(s.points.back().time_ms), vantry::monospace(12), pal[vantry::Role::text_muted]);
    field_row("From", std::move(job));
  }
  // Both ends are needed, so a series with just one of them gets no range.
  if (s.min && s.max) {
    vantry::TextJob job = mono(float_text(*s.min, false), vantry::Role::text);
    job.add(" to ", vantry::proportional(12), pal[vantry::Role::text_faint]);
    job.add(float_text(*s.max, false), vantry::monospace(12), pal[vantry::Role::text]);
    field_row("Range", std::move(job));
  }
  ImGui::Dummy({0, 8});
  if (s.points.empty()) {
    vantry::TextJob job;
    job.add("Its values are not numbers: nothing to chart.", vantry::proportional(12), pal[vantry::Role::text_muted]);
    mqtt_icon_note(chart_glyph.view(), std::move(job), false);
  } else {
    // Resampled again on each frame, with the cost on the drawing side bounded by the 600-point
    // limit. The local chart stays alive until chart_show has used it.
    const ResampledChart chart = resample_series(s.points);
    const std::array<vantry::ChartSeries, 1> series{
        {{std::nullopt, s.metric.empty() ? std::string_view("value") : std::string_view(s.metric), chart.points, "",
          pal[vantry::Role::series1]}}};
    vantry::ChartSpec spec;
    spec.decimals = chart.decimals;
    // The separator keeps different pairs apart: without it, topic "a" with metric "bc" and topic
    // "ab" with metric "c" would both end in "abc" and share one id.
    const std::string id = fmt::format("mq-rec-chart{}\x1f{}", s.topic, s.metric);
    spec.id = ImGui::GetID(id.c_str());
    spec.series = series;
    // Sets the time scale from the slices, not from the original samples, whose spacing may be
    // uneven.
    spec.seconds_per_sample = chart.seconds_per_point;
    spec.height = 140;
    ImGui::Indent(12);
    vantry::chart_show(spec);
    ImGui::Unindent(12);
    vantry::TextJob caption;
    caption.add(fmt::format("the whole recording \u00b7 {} points \u00b7 the last value of each slice", chart.points.size()),
                vantry::proportional(12), pal[vantry::Role::text_faint]);
    wrapped_job(std::move(caption));
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// The filter field comes first and the list is built from it afterwards, so typing narrows the
// grid in the same frame. The list then feeds the counts, the selection, the inspector and the
// grid.
void values_tab(const RecordedSession& recorded, RecordingViewState& state) {
  static constexpr auto chart_glyph = vantry::icon_glyph("chart-line");
  const vantry::Palette pal = vantry::kit_theme();
  const auto& all = recorded.recording.series;
  {
    const ImVec2 at = strip_row(46);
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + 12, at.y + 9});
    vantry::kit_lookup_field(state.filter, "Filter by topic or metric", 320);
    ImGui::SetCursorScreenPos(after);
  }
  const std::vector<SeriesRef> list = filtered_series(all, state.filter);
  // Sums the rows of the listed series, so the total follows the filter.
  std::uint64_t values = 0;
  for (const auto& [i, s] : list) values += s->rows;
  {
    const ImVec2 at = strip_row(32);
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + 12, at.y + 8});
    count_heading(korv::group_digits(list.size()), "series");
    ImGui::SameLine(0, 12);
    painted_text(fmt::format("{} values", korv::group_digits(values)), vantry::proportional(12),
                 pal[vantry::Role::text_muted]);
    ImGui::SetCursorScreenPos(after);
  }
  if (list.empty()) {
    vantry::kit_empty_state(chart_glyph.view(), "No series",
                            all.empty() ? "Nothing was published while it recorded." : "Clear the filter.");
    return;
  }
  // Has a value here, since the empty list has returned above. It may also replace a selection
  // that the filter has hidden with the first listed series.
  const std::optional<std::size_t> position = settle_series_selection(state.selected_series, list);
  const MqttValueSeries& selected = *list[*position].second;
  vantry::InspectorHeader header;
  header.title = selected.metric.empty() ? "Topic" : "Metric";
  header.second = fmt::format("{} values", korv::group_digits(selected.rows));
  // Built from topic and metric, so each series has an inspector panel id of its own.
  const std::string panel = fmt::format("mq-rec-insp{}\x1f{}", selected.topic, selected.metric);
  vantry::InspectorPanel::show(panel.c_str(), header, [&] { series_inspector(selected); });

  static const std::array<vantry::GridColumn, 7> columns{{
      {std::nullopt, "topic", 240, false, true},
      {std::nullopt, "metric", 160, false, false},
      {std::nullopt, "type", 70, false, false},
      {std::nullopt, "values", 100, true, false},
      {std::nullopt, "last", 110, true, false},
      {std::nullopt, "min", 70, true, false},
      {std::nullopt, "max", 70, true, false},
  }};
  vantry::RichGrid grid;
  const std::string id = fmt::format("mq-rec-series{}", recorded.profile.name);
  grid.id = ImGui::GetID(id.c_str());
  grid.columns = columns;
  grid.row_count = list.size();
  grid.theme = pal;
  // A row in the filtered list, not the index kept in selected_series.
  grid.selected_row = position;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= list.size()) return;
    const MqttValueSeries& s = *list[cell.row].second;
    const auto mono = [&](std::string_view text, vantry::Role role) {
      vantry::grid_cell_text(cell, text, vantry::monospace(12.5f), pal[role]);
    };
    switch (cell.column) {
      case 0:
        vantry::grid_cell_text_job(cell, topic_path_job({}, s.topic, pal[vantry::Role::text], pal[vantry::Role::text_faint]));
        break;
      case 1: mono(s.metric, vantry::Role::text); break;
      case 2: mono(s.value_type, vantry::Role::text_faint); break;
      case 3: mono(korv::group_digits(s.rows), vantry::Role::text_muted); break;
      case 4: mono(s.last_value, vantry::Role::text); break;
      // The minimum and maximum are optional; a series without them leaves these cells blank.
      case 5:
        if (s.min) mono(float_text(*s.min, false), vantry::Role::text_faint);
        break;
      case 6:
        if (s.max) mono(float_text(*s.max, false), vantry::Role::text_faint);
        break;
      default: break;
    }
  };
  const auto r = grid.show();
  // Turns the clicked row back into an index of the full list: with series 2, 5 and 7 listed, a
  // click on row 1 stores 5. The inspector is already drawn, so it follows in the next frame.
  if (r.clicked && *r.clicked < list.size()) state.selected_series = list[*r.clicked].first;
}

// Reuses the live packets page by giving it a context over the rebuilt session and the placeholder
// profile.
void packets_tab(const RecordedSession& recorded, RecordingViewState& state, std::vector<MqttUiRequest>& actions,
                 std::int64_t now_ms) {
  // The view writes to a list of its own so that its requests can be sorted out below before the
  // caller sees them.
  std::vector<MqttUiRequest> own;
  MqttViewContext ctx{recorded.profile, own, &recorded.session, now_ms};
  // The packets view's own segmented control stands under the tab strip's: its segments take
  // their ids in a scope of their own, or the first three would share the strip's and take no
  // clicks.
  ImGui::PushID("recorded-packets");
  mqtt_packets_view(ctx, state.packets_state);
  ImGui::PopID();
  // Notices and decoder requests make sense without a connection and are passed on; other kinds
  // are dropped, as the profile here is a placeholder with no live session behind it.
  for (auto& a : own)
    if (std::holds_alternative<ui_request::Notice>(a) || std::holds_alternative<ui_request::OpenInDecoder>(a))
      actions.push_back(std::move(a));
}

}  // namespace

void mqtt_recordings_view(const RecordedSession& recorded, RecordingViewState& state, std::string_view folder,
                          std::vector<MqttUiRequest>& actions, std::int64_t now_ms) {
  const vantry::Palette pal = vantry::kit_theme();
  // Removes the gaps between strip, banners and tab body. The tab functions may return early, but
  // control comes back here, so the pop at the end is still reached.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  top_strip(recorded, state, folder, actions);
  // Drawn above the body whichever tab is open, so the warnings stay in sight when the user
  // changes tabs.
  for (const auto& n : recording_notices(recorded.recording))
    status_banner(n.severity, pal[vantry::severity_role(n.severity)], n.title, n.detail,
                  n.severity != korv::Severity::info);
  switch (state.tab) {
    case RecordingTab::packets: packets_tab(recorded, state, actions, now_ms); break;
    case RecordingTab::events: events_tab(recorded, state); break;
    case RecordingTab::values: values_tab(recorded, state); break;
  }
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
