/*
 * Draws the page of one recording, frame by frame, from its entry in the map of loads. The first
 * call for a name starts the load; later calls show the waiting page, the error, or the toolbar
 * with its notes and the chart or the trace. The answer is not taken here: an entry leaves the
 * loading state through poll_recording_loads. The chosen tab and series are kept in the loaded
 * view itself and so last as long as the entry does. The text and fit functions draw nothing.
 */
#include "views/recordings/viewer.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "views/recordings/loads.hpp"
#include "views/common/status_note.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_status.hpp"
#include "trace/view/view.hpp"
#include "views/chart/live_chart.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "views/common/empty_state.hpp"

namespace opc::ui {

using vantry::Role;

namespace {

// Goes through a double, which holds whole numbers exactly up to 2^53.
std::string count_text(std::uint64_t n) { return number_text(static_cast<double>(n), 0); }

}  // namespace

std::string recording_summary_text(const RecordingView& view) {
  const Manifest& m = view.info.manifest;
  const std::string duration = m.ended_ms ? elapsed_text(recorded_span_ms(m)) : std::string("not saved");
  // The counts are the rows read and the trace records built from the files, not the totals the
  // manifest claims; the duration does come from the manifest.
  return fmt::format("{} · {} · {} values · {} messages · {} · read-only", m.server_name, duration, count_text(view.rows),
                     count_text(view.trace.records.size()), size_text(view.info.size));
}

// The notes are independent and can appear together, except that a recording is either failed or
// unsaved. A complete one with nothing dropped and no problems gives an empty list.
std::vector<RecordingNote> recording_notes(const RecordingView& view) {
  const Manifest& m = view.info.manifest;
  std::vector<RecordingNote> notes;
  if (m.dropped_values + m.dropped_chunks != 0) {
    notes.push_back({korv::Severity::warning, Role::warning,
                     fmt::format("{} values and {} chunks are missing.", count_text(m.dropped_values),
                                 count_text(m.dropped_chunks)),
                     "The writer could not keep up and its queue was full, so the engine dropped what did not fit."});
  }
  if (m.state == RecordingState::Failed) {
    notes.push_back({korv::Severity::error, Role::danger, "The disk refused a write.",
                     fmt::format("{} The recording ends where it failed.", m.error.value_or(""))});
  } else if (m.state == RecordingState::Recording) {
    notes.push_back({korv::Severity::warning, Role::warning, "This recording was not saved.",
                     "The app ended while it was recording. It opens with what reached the disk."});
  }
  if (view.problem_count != 0) {
    std::string body;
    // The title counts every problem, the body holds five at most: with 12 problems it reads "12
    // problems" over the first five texts.
    for (std::size_t i = 0; i < view.problems.size() && i < 5; ++i) body += (i ? " · " : "") + view.problems[i];
    notes.push_back({korv::Severity::warning, Role::warning,
                     fmt::format("{} problem{} reading the files.", view.problem_count, view.problem_count == 1 ? "" : "s"),
                     std::move(body)});
  }
  return notes;
}

std::string recording_window_caption(const RecordingView& view) {
  // N slots span N - 1 steps: 301 slots of 2000 ms make 600 s. The lower bound of 1 keeps a count
  // of 0 from wrapping around in the unsigned subtraction.
  const std::int64_t window = static_cast<std::int64_t>((std::max<std::uint64_t>(view.chart_slots, 1) - 1) *
                                                        view.chart_slot_ms);
  // An unsaved recording has no end and a manifest span of 0, so its length here comes from the
  // chart window.
  return fmt::format("the whole recording · {} · by ServerTimestamp",
                     elapsed_text(std::max(recorded_span_ms(view.info.manifest), window)));
}

std::string recording_picker_hint(std::uint64_t step_ms) {
  if (step_ms == 1000) return "Up to four series, each one value per second";
  return fmt::format("Up to four series, each one value per {} s", step_ms / 1000);
}

// With segments of 180 and a button of 140, the full layout needs 180 + 144 + 12 = 336 and the
// icon layout 224. A width of 300 so gets icon buttons and 200 compact segments. Without a button
// the full layout needs only 192, less than the icon layout, so the result is full or compact.
ToolbarFit recording_toolbar_fit(float available, float segments, float button) {
  const float gap = button > 0 ? 4.0f : 0.0f;
  const float full = segments + (button > 0 ? button + gap : 0.0f) + 12;
  const float icon = segments + 4 + 28 + 12;
  if (available >= full) return ToolbarFit::Full;
  if (available >= icon) return ToolbarFit::IconButtons;
  return ToolbarFit::CompactSegments;
}

namespace {

std::vector<vantry::SegItem<std::uint8_t>> tab_items() {
  std::vector<vantry::SegItem<std::uint8_t>> items(2);
  items[0].glyph = std::string(vantry::icon_glyph("chart-line").view());
  items[0].label = "Chart";
  items[0].tooltip = "Chart";
  items[0].value = 0;
  items[1].glyph = std::string(vantry::icon_glyph("arrow-left-right").view());
  items[1].label = "Trace";
  items[1].tooltip = "Trace";
  items[1].value = 1;
  return items;
}

vantry::KitButton copy_button(bool icon_only) {
  vantry::KitButton b;
  b.glyph = std::string(vantry::icon_glyph("copy").view());
  b.label = "Copy folder path";
  b.kind = vantry::ButtonKind::quiet;
  b.icon_only = icon_only;
  return b;
}

void toolbar(RecordingViewerCtx& ctx, RecordingView& view) {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const auto items = tab_items();
  float segments = 6;
  for (const auto& it : items) {
    // Measured with full labels in each frame, whatever is drawn in the end, so the toolbar can
    // return to its wide form once there is room again.
    segments += vantry::SegControl<std::uint8_t>::item_layout(it, false, theme[Role::text], theme[Role::text_faint]).width;
  }
  const float button = vantry::kit_button_layout(copy_button(false)).width;
  const ToolbarFit fit = recording_toolbar_fit(width, segments, button);
  vantry::Painter::window().hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y + 37), theme[Role::separator]);
  const float mid = top.y + 18.5f;
  ImGui::SetCursorScreenPos({top.x + 10, mid - 14});
  std::uint8_t tab = view.tab;
  // The control works on a copy, and the view's tab changes only when it reports a change.
  if (vantry::SegControl<std::uint8_t>::show(tab, items, fit == ToolbarFit::CompactSegments)) view.tab = tab;
  // ImGui answers for the item drawn last, so this must be read before the button is drawn.
  const float tabs_right = ImGui::GetItemRectMax().x;
  // The button loses its label in both narrower layouts, so it is measured again here for its real
  // width.
  const auto b = copy_button(fit != ToolbarFit::Full);
  const auto m = vantry::kit_button_layout(b);
  const float bx = top.x + width - 8 - m.width;
  ImGui::SetCursorScreenPos({bx, mid - m.height / 2});
  if (vantry::kit_button(b).clicked) {
    // Copies the path as it is, not the sanitized text that the list's row carries.
    ctx.actions.push_back(action::CopyText{"Folder path", view.info.folder.string()});
  }
  // The summary fills what the tabs and the button leave, cut with "…" where it is longer.
  const float room = bx - 4 - (tabs_right + 4);
  if (fit == ToolbarFit::Full && room > 0) {
    const vantry::Galley line = vantry::kit_layout(vantry::kit_one_line(
        vantry::TextJob{}.add(recording_summary_text(view), vantry::proportional(12), theme[Role::text_faint]), room));
    vantry::paint_galley(vantry::Painter::window(), {bx - 4 - line.size.x, mid - line.size.y / 2}, line);
  }
  // The drawing above moved the cursor about; this puts it just below the separator, where the
  // notes and the content begin.
  ImGui::SetCursorScreenPos({top.x, top.y + 38});
}

// `view` is the entry in the map, not a copy, so what the toolbar and the chart change in it is
// still there in the next frame.
void loaded(RecordingViewerCtx& ctx, const std::string& folder, RecordingView& view) {
  const vantry::Palette theme = vantry::kit_theme();
  toolbar(ctx, view);
  for (const RecordingNote& note : recording_notes(view)) {
    status_note(ImGui::GetContentRegionAvail().x, note.severity, theme[note.tone], note.title, note.body, theme);
  }
  if (view.tab == 0) {
    const std::string caption = recording_window_caption(view);
    const std::string hint = recording_picker_hint(view.chart_slot_ms);
    const views::ChartCaptions captions{caption, hint, "last"};
    views::live_items_chart(folder, view.items, view.series, view.chart_slots, view.chart_slot_ms, captions);
  } else {
    trace_view(ctx.actions, "recording:" + folder, view.trace, std::nullopt);
  }
}

}  // namespace

void recording_viewer(RecordingViewerCtx& ctx, const std::string& folder) {
  // Runs in each frame, but does nothing once the name has an entry, even a failed one.
  spawn_recording_load(ctx.loads, ctx.folder, folder, ctx.repaint);
  auto it = ctx.loads.find(folder);
  // Leaves before the pushes below, so no pop is owed. Past them every branch must reach the two
  // pops, or ImGui's stacks stay unbalanced.
  if (it == ctx.loads.end()) return;
  ImGui::PushID(folder.c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (std::holds_alternative<RecordingLoading>(it->second)) {
    empty_state(vantry::icon_glyph("circle-dot").view(), folder, "Reading the values and the trace from disk.");
  } else if (const auto* failed = std::get_if<RecordingFailed>(&it->second)) {
    empty_state(vantry::icon_glyph("circle-x").view(), "This recording did not open", failed->text);
  } else {
    // The two other states are ruled out above; a fourth one in the variant would make this
    // std::get throw.
    loaded(ctx, folder, std::get<RecordingLoaded>(it->second).view);
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

}  // namespace opc::ui
