/*
 * Derives the notices afresh from the history state on each call and draws them as tinted boxes;
 * nothing is kept between frames. In result_notices a Bad status or an empty answer ends the list,
 * since the later notices describe samples that were read. Status codes are worded from the name
 * and description tables, with fallbacks built from the code's bits or left empty.
 */
#include "views/history/notices.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "opc/codec/status_codes.hpp"
#include "model/text/value_text.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/severity.hpp"
#include "views/common/detail_rows.hpp"
#include "views/history/notice_line.hpp"
#include "views/history/time_range.hpp"
#include "vantry/paint.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {
namespace {

// The top bit covers severities 2 and 3, both of which class_text words as Bad.
bool is_bad(std::uint32_t code) { return (code & 0x80000000u) != 0; }

// The top two bits are the severity: 0x40AB0012 has 1 there and becomes "Uncertain_0x40AB0000".
std::string class_text(std::uint32_t code) {
  const std::uint32_t top = code >> 30;
  const char* word = top == 0 ? "Good" : top == 1 ? "Uncertain" : "Bad";
  return fmt::format("{}_0x{:08X}", word, code & 0xFFFF0000u);
}

std::string bad_text(std::uint32_t code) {
  // The low 16 bits hold flags, not the code's identity, so they are masked off before matching.
  switch (code & 0xFFFF0000u) {
    case 0x801F0000u: return "The node's AccessLevel has no HistoryRead bit, or this user may not read its history.";
    case 0x80340000u: return "The server has no node with this NodeId.";
    case 0x804A0000u:
      return "The server no longer has the continuation point (the session lost it, or it timed out). Read again.";
    case 0x804B0000u:
      return "The server has no continuation point to give: it keeps only a few per session. Release the ones you do "
             "not need.";
    case 0x80720000u:
      return "The server does not support this read for this node: it may keep no history for it, or not implement "
             "processed reads or this aggregate.";
    default: {
      const auto description = status_code_description(code);
      // A code without a description gives an empty text, leaving a notice with its title alone.
      return description ? std::string(*description) : std::string();
    }
  }
}

// Uncertain samples with a finite number do not count.
bool bad_or_empty(const HistorySample& s) {
  return !s.number || !std::isfinite(*s.number) || is_bad(s.status);
}

}  // namespace

std::string status_name_or_class(std::uint32_t code) {
  if (const auto name = status_code_name(code)) return std::string(*name);
  return class_text(code);
}

std::optional<NoticeText> input_notice(const HistoryState& state) {
  if (!state.input_error) return std::nullopt;
  return NoticeText{korv::Severity::warning, "Cannot read yet.", *state.input_error};
}

std::vector<NoticeText> result_notices(const HistoryState& state) {
  std::vector<NoticeText> out;
  if (!state.result) return out;
  const HistoryResult& r = *state.result;
  // No return here: pages read before the failure still get their own notices below.
  if (const auto* failed = std::get_if<HistoryFailed>(&r.status)) out.push_back({korv::Severity::error, "The read failed.", failed->text});
  // status_code is 0 until a page has been merged, so the page count tells a real answer from the
  // default.
  if (r.pages > 0 && is_bad(r.status_code)) {
    out.push_back({korv::Severity::warning, status_name_or_class(r.status_code) + ".", bad_text(r.status_code)});
    return out;
  }
  // Asks for HistoryDone so that the wording does not appear while another page is being read or
  // after it failed.
  if (r.pages > 0 && std::holds_alternative<HistoryDone>(r.status) && r.samples.empty()) {
    out.push_back({korv::Severity::info, "No values in this range.",
                   fmt::format("The server answered {} for this node between these times. Try a wider range.",
                               status_name_or_class(r.status_code))});
    return out;
  }
  if (r.cursor) {
    const std::string pages = r.pages > 1 ? fmt::format(" in {} pages", r.pages) : std::string();
    out.push_back(
        {korv::Severity::info,
         fmt::format("The server returned {} values{} and a ContinuationPoint ({} {}).",
                     number_text(static_cast<double>(r.samples.size()), 0), pages, r.cursor->continuation_point.size(),
                     r.cursor->continuation_point.size() == 1 ? "byte" : "bytes"),
         fmt::format("Next {} reads the following page; the chart and the table hold what was read so far. Release "
                     "unused continuation points: a server keeps only a few per session, so reading again or closing "
                     "this tab gives this one up.",
                     number_text(history_max_values, 0))});
  }
  // One notice stands for all no-data gaps: it describes the first and counts the rest, so three
  // gaps read "(2 more like it)".
  const HistoryGap* first_empty = nullptr;
  std::size_t empty_gaps = 0;
  for (const HistoryGap& g : r.chart.gaps) {
    if (g.kind != GapKind::NoData) continue;
    if (first_empty == nullptr) first_empty = &g;
    ++empty_gaps;
  }
  if (first_empty != nullptr) {
    const std::string more = empty_gaps > 1 ? fmt::format(" ({} more like it)", empty_gaps - 1) : std::string();
    out.push_back({korv::Severity::info, "Gaps are drawn as bands, never as a line.",
                   fmt::format("The gap at {} is {} with no data at all (no Bad values were stored, the server simply "
                               "has none){}.",
                               utc_hour_minute_text(first_empty->start), span_text(first_empty->end - first_empty->start),
                               more)});
  }
  // In a processed read each sample is one interval, hence the two wordings for the same count.
  const auto bad = static_cast<std::size_t>(std::count_if(r.samples.begin(), r.samples.end(), bad_or_empty));
  if (!r.samples.empty() && bad > 0) {
    if (query_processed(r.query))
      out.push_back({korv::Severity::warning, fmt::format("{} of {} intervals have no data.", bad, r.samples.size()),
                     "The server had nothing to aggregate there (Bad_NoData). They are drawn as bands; the table lists "
                     "them with their StatusCode."});
    else
      out.push_back({korv::Severity::warning, fmt::format("{} of {} values are Bad or empty.", bad, r.samples.size()),
                     "They are left out of the line and drawn as bands; the table lists them with their StatusCode."});
  }
  return out;
}

vantry::Color notice_colour(korv::Severity severity, vantry::Palette theme) {
  return theme[vantry::severity_role(severity)];
}

void history_notice_box(const NoticeText& notice, vantry::Palette theme) {
  using vantry::Role;
  const float outer = ImGui::GetContentRegionAvail().x;
  const vantry::Color colour = notice_colour(notice.severity, theme);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Keeps the fixed ID inside history_notice_line apart from box to box; equal titles need an
  // outer ID as well, which notice_column gives.
  ImGui::PushID(notice.title.c_str());
  // The text must be laid out before the box height is known, yet the fill has to lie beneath it:
  // text goes to channel 1, the fill to channel 0, and the merge puts channel 0 first.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({top.x + 12, top.y + 4});
  // The kit's banner rule with an empty right side: the line takes the note's width, whether
  // it wraps in the box or is the left side of a two-sided row.
  const HistoryNotice line{notice.severity, colour, notice.title, notice.text, theme};
  // A line up to 28 high gives a box of 36; taller text grows the box.
  const float height = std::max(28.0f, history_notice_line(line, vantry::banner_layout(outer).note).GetHeight());
  list->ChannelsSetCurrent(0);
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect({top.x, top.y}, {top.x + outer, top.y + height + 8}, 0, vantry::kit_color_mix(colour, 0.09f, theme[Role::window]));
  list->ChannelsMerge();
  // Back to the top, so that the Dummy reserves the whole box and the next item starts beneath it.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({outer, height + 8});
  ImGui::PopID();
}

}  // namespace opc::ui::views
