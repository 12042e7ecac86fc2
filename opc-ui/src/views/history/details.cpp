/*
 * Turns the last history read and the current selection into rows and notes, then draws them with
 * ImGui. selected_block and request_rows only build text with tones; history_inspector_body calls
 * them anew each time it draws and hands their rows to draw_rows, so no built text is kept between
 * frames. A selection is a kind and an index, which selected_block checks against the current
 * result before use. history_inspector_foot doesn't depend on the read.
 */
#include "views/history/details.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "opc/codec/status_codes.hpp"
#include "actions/pages.hpp"
#include "views/history/notices.hpp"
#include "views/history/time_range.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"

namespace opc::ui::views {
namespace {

// Cuts a millisecond count to a whole number that fits 32 bits: 1500.9 gives 1500, 0.5 gives 0 and
// 5e9 gives 4294967295. NaN, infinities and values at or below zero give 0. The limit is applied
// before the cast, since converting an out-of-range double to an integer is undefined behaviour.
std::uint32_t clamp_ms(double ms) {
  if (!std::isfinite(ms) || ms <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::trunc(ms), 4'294'967'295.0));
}

TextRole class_tone(std::uint32_t code) {
  return status_bad(code) ? TextRole::Danger : status_uncertain(code) ? TextRole::Warning : TextRole::Success;
}

}  // namespace

// The caller starts `written` at false and passes the same flag to each call, so the separator
// precedes the second and later notes only. Afterwards the flag tells the caller whether there is
// a note to show.
void push_bit_note(bool& written, std::string_view name, std::string_view explanation,
                   std::vector<NoteSection>& sections) {
  if (written) sections.push_back({", ", false});
  sections.push_back({std::string(name), true});
  sections.push_back({fmt::format(" ({})", explanation), false});
  written = true;
}

SelectedBlock selected_block(const HistoryResult* result, const std::optional<HistoryRow>& selected,
                             std::string_view unit) {
  SelectedBlock out;
  if (result == nullptr || !selected) {
    out.rows.push_back({"Value", "nothing read yet", TextRole::Faint, ""});
    return out;
  }
  const bool processed = query_processed(result->query);
  if (selected->kind == HistoryRow::Kind::Gap) {
    // An index past this result's gaps gets the same placeholder as no selection, which keeps the
    // element access below in bounds.
    if (selected->index >= result->chart.gaps.size()) {
      out.rows.push_back({"Value", "nothing read yet", TextRole::Faint, ""});
      return out;
    }
    const HistoryGap& g = result->chart.gaps[selected->index];
    out.rows.push_back({"From", utc_date_clock_ms_text(g.start), TextRole::Text, ""});
    out.rows.push_back({"To", utc_date_clock_ms_text(g.end), TextRole::Text, ""});
    out.rows.push_back({"Length", span_text(g.end - g.start), TextRole::Warning, ""});
    out.notes.push_back({false,
                         {{g.kind == GapKind::BadValues
                               ? "The values here are Bad or empty. The line stops at the gap."
                               : "The server stored nothing for this stretch, and returned no Bad values for it. The "
                                 "line stops at the gap.",
                           false}}});
    return out;
  }
  if (selected->index >= result->samples.size()) {
    out.rows.push_back({"Value", "nothing read yet", TextRole::Faint, ""});
    return out;
  }
  const HistorySample& s = result->samples[selected->index];
  out.rows.push_back({processed ? "Interval start" : "Time", utc_date_clock_ms_text(s.time), TextRole::Text, ""});
  // The unit goes with numeric values only and brings its own leading space, as it is a separate
  // piece drawn after the value.
  out.rows.push_back({"Value", sample_page_text(s, query_counts(result->query)),
                      sample_value_tone(s), !unit.empty() && s.number ? " " + std::string(unit) : std::string()});
  const std::string name = status_name_or_class(s.status);
  out.rows.push_back({"StatusCode", name, class_tone(s.status), fmt::format(" 0x{:08X}", s.status)});
  std::vector<NoteSection> bits{{"HistorianBits: ", false}};
  bool written = false;
  // The two lowest bits are compared as one number, so at most one of these two notes is written;
  // 0 and 3 write neither.
  if ((s.status & 3u) == 1) push_bit_note(written, "Calculated", "an aggregate", bits);
  if ((s.status & 3u) == 2) push_bit_note(written, "Interpolated", "computed between two stored values", bits);
  // This bit is independent of the two below it, so its note can follow either. In a raw read, low
  // bits of 5 give "HistorianBits: Calculated (an aggregate), Partial (the value covers less than
  // its whole period)."
  if ((s.status & 4u) != 0) {
    if (processed)
      push_bit_note(written, "Partial",
                    "the interval has a gap, so it covers less than " +
                        interval_ms_text(clamp_ms(query_interval_ms(result->query))),
                    bits);
    else
      push_bit_note(written, "Partial", "the value covers less than its whole period", bits);
  }
  if (written) {
    bits.push_back({".", false});
    out.notes.push_back({false, std::move(bits)});
  }
  if (status_bad(s.status)) {
    const auto description = status_code_description(s.status);
    out.notes.push_back({true,
                         {{name, true}, {": ", false}, {description ? std::string(*description) : std::string(), false}}});
  }
  return out;
}

// The alternative held by the query's details picks the rows that describe the read, while the
// outcome rows at the end depend on the result.
std::vector<DetailRow> request_rows(const HistoryResult& result) {
  std::vector<DetailRow> rows;
  const HistoryQuery& q = result.query;
  const std::string start = utc_date_clock_text(query_start_ms(q));
  const std::string end = utc_date_clock_text(query_end_ms(q));
  if (const auto* p = std::get_if<HistoryProcessed>(&q.details)) {
    const AggregateChoice& a = aggregate_choice(p->aggregate);
    rows.push_back({"Details", "ReadProcessedDetails", TextRole::Text, ""});
    rows.push_back({"StartTime", start, TextRole::Text, ""});
    rows.push_back({"EndTime", end, TextRole::Text, ""});
    rows.push_back({"ProcessingInterval", fmt::format("{:.0f} ms", p->interval_ms), TextRole::Text, ""});
    rows.push_back({"AggregateType", fmt::format("{} (i={})", a.label, a.node), TextRole::Text, ""});
    rows.push_back({"Configuration", "UseServerCapabilitiesDefaults", TextRole::Text, ""});
  } else if (const auto* r = std::get_if<HistoryRaw>(&q.details)) {
    rows.push_back({"Details", "ReadRawModifiedDetails", TextRole::Text, ""});
    rows.push_back({"StartTime", start, TextRole::Text, ""});
    rows.push_back({"EndTime", end, TextRole::Text, ""});
    rows.push_back({"IsReadModified", "false", TextRole::Text, ""});
    rows.push_back({"NumValuesPerNode", fmt::format("{}", r->max_values), TextRole::Text, ""});
    rows.push_back({"ReturnBounds", r->return_bounds ? "true" : "false", TextRole::Text, ""});
  }
  rows.push_back({"TimestampsToReturn", "Source", TextRole::Text, ""});
  // With no page read there is no outcome to report. The page number is left out for a single
  // page: 12 ms and 3 pages give " 12 ms · page 3".
  if (result.pages > 0)
    rows.push_back({"Result", status_name_or_class(result.status_code),
                    status_bad(result.status_code) ? TextRole::Danger : TextRole::Text,
                    result.pages == 1 ? fmt::format(" {} ms", result.round_trip_ms)
                                      : fmt::format(" {} ms · page {}", result.round_trip_ms, result.pages)});
  if (result.cursor)
    rows.push_back({"ContinuationPoint", fmt::format("{} bytes", result.cursor->continuation_point.size()), TextRole::Text,
                    ""});
  return rows;
}

namespace {

void draw_rows(const std::vector<DetailRow>& rows, vantry::Palette theme) {
  for (const DetailRow& row : rows) {
    vantry::TextJob job;
    job.add(row.value, vantry::monospace(12.5f), tone_colour(row.tone, theme));
    if (!row.second.empty()) job.add(row.second, vantry::monospace(12.5f), tone_colour(TextRole::Faint, theme));
    // Scopes the ImGui IDs made inside the row to its key.
    ImGui::PushID(row.key.c_str());
    inspector_key(row.key, std::move(job), theme);
    ImGui::PopID();
  }
}

}  // namespace

void history_inspector_body(const HistoryState& state, const std::optional<HistoryRow>& selected,
                            std::string_view unit, vantry::Palette theme) {
  // Zero spacing lets sections and rows abut, with the two Dummy items as explicit margins. An
  // early return before the matching pop would unbalance ImGui's style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  vantry::kit_section_bar("Selected", std::nullopt, true);
  const HistoryResult* result = state.result ? &*state.result : nullptr;
  const SelectedBlock block = selected_block(result, selected, unit);
  draw_rows(block.rows, theme);
  int n = 0;
  for (const DetailNote& note : block.notes) {
    // Notes have no key, so a counter keeps their ID scopes apart.
    ImGui::PushID(n++);
    icon_note(note.alert ? vantry::icon_glyph("circle-x").view() : vantry::icon_glyph("info").view(), note.sections,
              note.alert, theme);
    ImGui::PopID();
  }
  if (result != nullptr) {
    vantry::kit_section_bar("Request", std::nullopt, false);
    draw_rows(request_rows(*result), theme);
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

void history_inspector_foot(vantry::Palette theme, std::string_view node_text) {
  using vantry::Role;
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Galley left =
      vantry::kit_layout_plain("Times in UTC, the server's clock", vantry::proportional(11), theme[Role::text_faint]);
  vantry::TextJob job;
  job.add(node_text, vantry::monospace(11), theme[Role::text_faint]);
  // The left text is laid out first because its width decides what remains for the node: in a
  // region 300 wide, a left text of 160 leaves 128 after the gap of 12.
  const vantry::Galley right = vantry::kit_layout(vantry::kit_one_line(std::move(job), width - left.size.x - 12));
  const float height = std::max(left.size.y, right.size.y);
  const vantry::Response area = vantry::kit_allocate({width, height}, ImGui::GetID("history-foot"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, area.rect.Min, left);
  vantry::paint_galley(painter, {area.rect.Max.x - right.size.x, area.rect.Min.y}, right);
}

}  // namespace opc::ui::views
