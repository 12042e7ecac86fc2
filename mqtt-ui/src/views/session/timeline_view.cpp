/*
 * Paints the timeline step of the session page and then starts the step after it. The header row
 * is placed by hand, the model's lanes and marks are copied into the kit's own structures, and a
 * single call shows them. Because negotiation_section is called at the end, drawing the timeline
 * also draws the rest of the page. Both parts sit in an InsetRegion, which edits ImGui's window
 * record and so needs the internal header.
 */
#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/timeline.hpp"
#include "views/session/session_parts.hpp"
#include "views/session/timeline_model.hpp"

namespace mqtt::ui {

// The left margin is an indent and the right one a shifted content edge, so GetContentRegionAvail
// shrinks on both sides: 12 and 12 turn 600 into 576. Pass a nonzero left, as ImGui reads an
// indent of 0 as its default step.
InsetRegion::InsetRegion(float left, float right) : left_(left) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  old_right_ = w->ContentRegionRect.Max.x;
  w->ContentRegionRect.Max.x -= right;
  ImGui::Indent(left);
}

// Puts back the saved edge, so nested regions must end in reverse order and while the same ImGui
// window is current.
InsetRegion::~InsetRegion() {
  ImGui::Unindent(left_);
  ImGui::GetCurrentWindow()->ContentRegionRect.Max.x = old_right_;
}

namespace {

void timeline_header(std::uint16_t granted) {
  const vantry::Palette pal = vantry::kit_theme();
  ImGui::Dummy({0, 6});
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The row is reserved before anything is painted in it, which makes the position below it known.
  // Everything after this uses absolute positions.
  ImGui::Dummy({width, 30});
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const auto painter = vantry::Painter::window();
  painter.hline(at.x, at.x + width, at.y, pal[vantry::Role::band]);
  const float mid = at.y + 15;
  const vantry::Galley title =
      vantry::kit_layout_text("Session timeline", vantry::kit_font(11), pal[vantry::Role::text_muted], width - 24);
  vantry::paint_galley(painter, {at.x + 12, mid - title.size.y / 2}, title);
  const vantry::Galley note =
      vantry::kit_layout_plain(session_timeline_note(granted), vantry::proportional(11), pal[vantry::Role::text_faint]);
  vantry::paint_galley(painter, {at.x + 18 + title.size.x, mid - note.size.y / 2}, note);

  const auto legend = session_timeline_legend();
  // The chips are laid from the right edge inwards, so the legend is walked backwards to read in
  // its own order. Text 40 wide makes a chip of 54, and with the gap of 10 the next chip ends 64
  // further left.
  float right = at.x + width - 10;
  for (auto it = legend.rbegin(); it != legend.rend(); ++it) {
    const float chip = vantry::kit_layout_plain(it->text, vantry::proportional(11), pal[vantry::Role::text_faint]).size.x + 14;
    right -= chip;
    ImGui::SetCursorScreenPos({right, mid - 8});
    vantry::kit_tag_chip(it->mark, it->text);
    right -= 10;
  }
  // Placing the chips moved the cursor into the row; without this the timeline would start beside
  // the last one drawn.
  ImGui::SetCursorScreenPos(after);
}

}  // namespace

void session_timeline(const PaneInputs& in, const SessionDerived& derived) {
  timeline_header(derived.granted_keep_alive);

  const vantry::TimeWindow window = session_timeline_window(in.now_ms);
  const std::vector<vantry::TimelineTick> ticks = session_timeline_ticks(window);
  const std::vector<SessionMark> marks = session_timeline_marks(in.session.packets, in.now_ms);
  const auto lane_texts = session_timeline_lanes(derived.granted_keep_alive);
  std::array<vantry::TimelineLane, 3> lanes;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    lanes[i].name = lane_texts[i].name;
    lanes[i].detail = lane_texts[i].subtitle;
    lanes[i].detail_x = lane_texts[i].subtitle_offset;
  }
  std::vector<vantry::TimelineEvent> events;
  events.reserve(marks.size());
  for (const SessionMark& m : marks) {
    vantry::TimelineEvent e;
    e.kind = vantry::TimelineEventKind::point;
    e.start = m.time_us;
    e.end = m.time_us;
    // Shape, lane and tone are passed as bare numbers, so the values of the model's enums are part
    // of the contract with the kit and can't be renumbered freely.
    e.shape = static_cast<std::int32_t>(m.shape);
    e.size = m.size;
    // The label is passed as a view into marks, which must stay alive and unchanged until
    // timeline_show has run.
    e.tooltip = std::string_view(m.label);
    e.group = m.key;
    e.lane = static_cast<std::uint64_t>(m.lane);
    e.tone = kit_timeline_tone(m.color);
    events.push_back(e);
  }
  vantry::TimelineView view = vantry::lane_timeline_layout();
  view.labels_under_lanes = true;
  view.grid_over_lanes = false;
  view.window = window;
  view.lanes = lanes;
  view.events = events;
  view.ticks = std::span<const vantry::TimelineTick>(ticks);
  view.zoomable = false;
  {
    InsetRegion frame(12, 12);
    (void)vantry::timeline_show(ImGui::GetID("session-timeline"), view);
  }
  {
    // The first inset has already ended here, so the margins don't add up to 24.
    InsetRegion frame(12, 12);
    ImGui::Dummy({0, 8});
    negotiation_section(in);
    ImGui::Dummy({0, 16});
  }
}

}  // namespace mqtt::ui
