// The texts of the publishing tab: tiles, notes, lane titles and timeline events.
#include "views/publishing/view.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "actions/pages.hpp"
#include "views/common/empty_state.hpp"
#include "views/publishing/legend.hpp"

namespace opc::ui::views {
namespace {

// Differences under half a millisecond count as the same interval: 500 against 500.4 is unchanged,
// 500 against 1000 is revised. The negated comparison makes a NaN count as different, and an
// unanswered subscription never differs. The tile's warning and the revision note both use this
// test, so they appear together.
bool revised_differs(const PublishingModel& m) {
  return m.revised_publishing_ms && !(std::abs(*m.revised_publishing_ms - m.requested_publishing_ms) < 0.5);
}

// Brings its own separator, so callers can append it without checking; a missing latency adds
// nothing. Fractions are cut off, so 1.9 ms reads as 1 ms.
std::string latency_part(const std::optional<std::chrono::nanoseconds>& latency) {
  if (!latency) return {};
  return fmt::format(" · {} ms", std::chrono::duration_cast<std::chrono::milliseconds>(*latency).count());
}

// A data change reads like "seq 12 · 3 values · 1 overflow · 4 ms", where the overflow and latency
// parts appear only when there is something to tell. A keep-alive says "next seq" because its
// number has not been used by a notification yet.
std::string kind_text(const PublishingEvent& e) {
  switch (e.kind) {
    case PublishingEventKind::DataChange:
      return fmt::format("seq {} · {} {}{}{}", e.sequence, e.values, e.values == 1 ? "value" : "values",
                         e.overflow_values != 0 ? fmt::format(" · {} overflow", e.overflow_values) : std::string{},
                         latency_part(e.latency));
    case PublishingEventKind::KeepAlive:
      return fmt::format("keep-alive · next seq {}{}", e.sequence, latency_part(e.latency));
    case PublishingEventKind::StatusChange:
      // Leaves the switch for the shared return below, which also covers a value outside the enum.
      break;
  }
  return fmt::format("status change · seq {}{}", e.sequence, latency_part(e.latency));
}

}  // namespace

// The interval in effect is rounded to whole milliseconds before formatting, so the tile, the
// keep-alive and lifetime notes and the overflow note all show the same figure.
std::string publishing_interval_text(const PublishingModel& model) {
  return interval_ms_text(rounded_ms(effective_publishing_ms(model)));
}

// The order of the six tiles is fixed: the drawing code copies them by position and tile_glyph
// picks each icon by the same index, not by the glyph name stored here. Moving a tile means
// changing both places.
std::array<PublishingTile, 6> publishing_tiles(const PublishingModel& m) {
  const double p = effective_publishing_ms(m);
  const std::string interval = publishing_interval_text(m);
  const std::string requested = interval_ms_text(rounded_ms(m.requested_publishing_ms));
  // Three cases: no answer yet, an answer that matches the request, and a changed one. A request
  // of 100 ms answered with 500 ms shows 500 ms as the value and the 100 ms in the note.
  std::string publishing_note = !m.revised_publishing_ms ? "requested, not answered yet"
                                : !revised_differs(m)    ? "as requested"
                                                         : fmt::format("requested {} · revised", requested);
  // Only the revised counts are used, so until the server has answered these tiles show "-" rather
  // than a guess from the request. A revised count of 10 at 500 ms gives "5 s" with "10 × 500 ms ·
  // MaxKeepAliveCount" below it.
  const IntervalCount keep = interval_count_texts(p, interval, m.revised_keep_alive);
  const IntervalCount life = interval_count_texts(p, interval, m.revised_lifetime);
  std::string notifications =
      m.republished_last_minute == 0
          ? fmt::format("{} data · {} keep-alive · last 60 s", m.data_changes, m.keep_alives)
          : fmt::format("{} data · {} keep-alive · {} republished · last 60 s", m.data_changes, m.keep_alives,
                        m.republished_last_minute);
  return {{
      {.label = "Publishing", .glyph = "timer", .value = interval, .note = std::move(publishing_note),
       .warning = revised_differs(m)},
      {.label = "Keep-alive", .glyph = "activity", .value = keep.figure,
       .note = fmt::format("{} · MaxKeepAliveCount", keep.note), .warning = false},
      {.label = "Lifetime", .glyph = "clock-4", .value = life.figure,
       .note = fmt::format("{} · ≥ 3 × keep-alive", life.note), .warning = false},
      {.label = "Notifications", .glyph = "list", .value = fmt::format("{:.1f}/s", m.values_per_second),
       .note = std::move(notifications), .warning = false},
      {.label = "Sequence", .glyph = "hash",
       .value = m.last_sequence_used ? std::to_string(*m.last_sequence_used) : std::string("-"),
       .note = "last sequence number used", .warning = false},
      {.label = "Queue overflow", .glyph = "alert-triangle", .value = std::to_string(m.overflow_last_minute),
       .note = "overflow flags · last 60 s", .warning = m.overflow_last_minute != 0},
  }};
}

// Builds at most three notes, in a fixed order: connection ended, interval revised, queue
// overflowing. Their titles differ, which matters because the view uses the title as the ImGui id
// of each note. Only the overflow note has a button; the others leave handle and queue size at
// zero.
std::vector<PublishingNote> publishing_notes(const PublishingModel& m,
                                             const std::unordered_map<std::uint32_t, ItemName>& names) {
  std::vector<PublishingNote> out;
  if (m.state == PublishingState::ConnectionEnded)
    out.push_back({.severity = korv::Severity::info, .title = "The connection ended.", .text = "These are the last numbers the session had.",
                   .button = std::nullopt, .handle = 0, .queue_size = 0});
  // A true result also guarantees that the revised interval is present, so reading it below is
  // valid.
  if (revised_differs(m)) {
    const std::uint32_t asked = rounded_ms(m.requested_publishing_ms), got = rounded_ms(*m.revised_publishing_ms);
    const std::string got_text = interval_ms_text(got);
    out.push_back(
        {.severity = korv::Severity::info,
         .title = fmt::format("Publishing interval revised: {} → {}.", interval_ms_text(asked), got_text),
         .text = got > asked ? fmt::format("The server will not publish faster than {} here; sample faster and queue "
                                           "(each notification then carries several values per item).",
                                           got_text)
                             : fmt::format("The server will not publish slower than {} here; ask for the rate you "
                                           "need, or take the server's.",
                                           got_text),
         .button = std::nullopt, .handle = 0, .queue_size = 0});
  }
  for (const PublishingRow& row : m.rows) {
    if (!row.overflowing) continue;
    // Sampling and queue size are taken from the same source, either both revised or both
    // requested, so the sample count is never worked out from a mixture.
    const double sampling = row.revised ? row.revised->sampling_ms : row.requested_sampling_ms;
    const std::uint32_t queue = row.revised ? row.revised->queue_size : row.requested_queue_size;
    const QueueOffer offer = queue_offer(effective_publishing_ms(m), sampling, queue);
    const auto it = names.find(row.handle);
    // An item the caller has no name for is still reported, by its handle, for example "Item 7".
    const std::string name = it != names.end() ? it->second.name : fmt::format("Item {}", row.handle);
    out.push_back({.severity = korv::Severity::warning,
                   .title = fmt::format("{} overflows its queue.", name),
                   .text = fmt::format("Sampled every {}, published every {}: {} {} for a queue of {}. The oldest "
                                       "is discarded and the next value carries the Overflow bit (0x0080).",
                                       interval_ms_text(rounded_ms(offer.sampling_ms)), publishing_interval_text(m),
                                       offer.samples, offer.samples == 1 ? "sample" : "samples", offer.queue),
                   .button = fmt::format("Queue size {}", offer.suggested),
                   .handle = row.handle,
                   .queue_size = offer.suggested});
    // Only the first overflowing row gets a note, so many overflowing items cannot fill the tab
    // with banners.
    break;
  }
  return out;
}

// Names of up to 14 characters are kept whole; a longer one becomes its first 13 and an ellipsis,
// which again makes 14. "TemperatureLine" has 15 characters and turns into "TemperatureLi…".
std::string lane_title(std::string_view name) {
  // Counted in characters, not bytes.
  std::size_t chars = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so it is not counted. As cut is
    // set only on a first byte, the shortened name never ends in half a character.
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (chars == 13) cut = i;
    ++chars;
  }
  if (chars <= 14) return std::string(name);
  return std::string(name.substr(0, cut)) + "…";
}

std::string publishing_event_text(const PublishingEvent& event) {
  if (event.republished) return "republished · " + kind_text(event);
  return kind_text(event);
}

// Maps an instant onto an axis of microseconds where now is fixed at one hour: an event 2 s old
// lands at 3,598,000,000. Marks move left because their age grows, not because the window moves.
// Instants in the future sit at the right edge, and those an hour old or more stop at 0, so the
// unsigned subtraction cannot wrap.
std::uint64_t publishing_timeline_time(Mono now, Mono at) {
  constexpr std::uint64_t hour_us = 3'600'000'000;
  if (at >= now) return hour_us;
  const auto age = std::chrono::duration_cast<std::chrono::microseconds>(now - at).count();
  return static_cast<std::uint64_t>(age) >= hour_us ? 0 : hour_us - static_cast<std::uint64_t>(age);
}

// Turns the snapshot into lanes, marks and ticks for the timeline widget. The tooltips are views
// into the event_texts of the result itself, so the result must stay alive while it is drawn, and
// a copy would still point at the original's strings.
PublishingTimeline publishing_timeline(const PublishingModel& m, const LiveConnection& connection,
                                       std::uint32_t page_sub) {
  PublishingTimeline t;
  // The session takes lane 0, so subscription i of the model is lane i + 1 in the titles, the
  // subtitles and the events.
  t.lane_titles.push_back("session");
  t.lane_subtitles.push_back("requests");
  for (const PublishingLane& lane : m.lanes) {
    const auto named = std::find_if(connection.subscriptions.begin(), connection.subscriptions.end(),
                                    [&](const SubscriptionModel& s) { return s.id == lane.sub.value; });
    // A subscription that the connection's list does not know is titled by its id.
    t.lane_titles.push_back(named != connection.subscriptions.end() ? lane_title(named->name)
                                                                     : fmt::format("sub {}", lane.sub.value));
    t.lane_subtitles.push_back(fmt::format("sub {}", lane.sub.value));
  }
  // Every text first, so the views below point at strings that no longer move.
  std::size_t events = 1;
  for (const PublishingLane& lane : m.lanes) events += lane.events.size();
  t.event_texts.reserve(events);
  for (const PublishingLane& lane : m.lanes)
    for (const PublishingEvent& e : lane.events) {
      t.event_texts.push_back(publishing_event_text(e));
      // These two flags tell the heading whether the legend needs entries for status changes and
      // republished messages.
      t.status_changes = t.status_changes || e.kind == PublishingEventKind::StatusChange;
      t.republished = t.republished || e.republished;
    }
  // Added after the event texts so that they start at index 0, where the counter further down
  // begins. All request marks share this one string.
  t.event_texts.push_back("PublishRequest");
  const std::string_view request_text = t.event_texts.back();

  // Only the session lane has a fixed place for its subtitle. The others leave it unset, and
  // timeline_block works it out from the width of the title.
  t.lanes.push_back({.detail_x = 66.0f, .colour = std::nullopt, .name = t.lane_titles[0],
                     .detail = t.lane_subtitles[0], .highlighted = false});
  for (std::size_t i = 0; i < m.lanes.size(); ++i)
    t.lanes.push_back({.detail_x = std::nullopt, .colour = std::nullopt, .name = t.lane_titles[i + 1],
                       .detail = t.lane_subtitles[i + 1], .highlighted = m.lanes[i].sub.value == page_sub});

  // Counts on through the requests and the messages, so each mark gets a group number of its own,
  // starting at 1.
  std::uint64_t group = 0;
  for (const Mono at : m.publish_requests)
    t.events.push_back({.kind = vantry::TimelineEventKind::point, .start = publishing_timeline_time(m.now, at),
                        .shape = 0, .size = 0, .end = 0, .tooltip = request_text, .group = ++group, .lane = 0,
                        .tone = kit_tone(LaneColour::FaintText)});
  // Steps through event_texts in the order they were filled, lane by lane and event by event. The
  // two loops must keep the same order and skip nothing, or tooltips end up on the wrong marks.
  std::size_t text = 0;
  for (std::size_t i = 0; i < m.lanes.size(); ++i)
    for (const PublishingEvent& e : m.lanes[i].events) {
      using enum PublishingEventKind;
      std::int32_t shape = e.kind == DataChange ? 1 : e.kind == KeepAlive ? 2 : 3;
      // A data mark grows with its number of values: 1 value gives 6.2 and 10 values give 17. The
      // other kinds pass 0.
      float size = e.kind == DataChange ? 5 + 1.2f * static_cast<float>(e.values) : 0;
      LaneColour colour = e.kind == DataChange  ? (e.overflow_values != 0 ? LaneColour::Warning : LaneColour::Accent)
                          : e.kind == KeepAlive ? LaneColour::Faint
                                                : LaneColour::Danger;
      // Being republished overrides shape, size and colour of whatever kind the message was, even
      // the warning colour of an overflow. The overflow is then told only by the tooltip.
      if (e.republished) {
        shape = 4;
        size = 0;
        colour = LaneColour::Accent;
      }
      t.events.push_back({.kind = vantry::TimelineEventKind::point, .start = publishing_timeline_time(m.now, e.received),
                          .shape = shape, .size = size, .end = 0, .tooltip = std::string_view(t.event_texts[text++]),
                          .group = ++group, .lane = i + 1, .tone = kit_tone(colour)});
    }

  // Must equal the hour used by publishing_timeline_time, since the ticks lie on the same axis.
  // The last tick, "-10 s", falls on 3,590,000,000, the left edge of the window that
  // timeline_block shows.
  constexpr std::uint64_t end = 3'600'000'000;
  t.ticks.push_back({"now", end});
  for (std::uint64_t s = 1; s <= 10; ++s) t.ticks.push_back({fmt::format("-{} s", s), end - s * 1'000'000});
  return t;
}

std::string publishing_timeline_caption(const std::string& connection_name) {
  return fmt::format("last 10 s · session {}, all subscriptions", connection_name);
}

}  // namespace opc::ui::views

// ---- drawing ----
#include <imgui.h>

#include "opc/codec/status_codes.hpp"
#include "views/publishing/details.hpp"
#include "views/server/page_widgets.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"

namespace opc::ui::views {
namespace {

using vantry::Role;

// The icons are static because the returned views point into them and outlive the call. The index
// is the tile's position in publishing_tiles, and 5 or above gets the alert icon.
std::string_view tile_glyph(std::size_t i) {
  static constexpr auto timer = vantry::icon_glyph("timer"), activity = vantry::icon_glyph("activity"),
                        clock = vantry::icon_glyph("clock-4"), list = vantry::icon_glyph("list"),
                        hash = vantry::icon_glyph("hash"), alert = vantry::icon_glyph("alert-triangle");
  switch (i) {
    case 0: return timer.view();
    case 1: return activity.view();
    case 2: return clock.view();
    case 3: return list.view();
    case 4: return hash.view();
    default: return alert.view();
  }
}

// Translates the role numbers that publishing_cell_text gives its cells into theme colours; a
// number without a case here is drawn as ordinary text.
vantry::Color role_colour(std::uint8_t role, const vantry::Palette& theme) {
  switch (role) {
    case 14: return theme[Role::text_faint];
    case 20: return theme[Role::warning];
    default: return theme[Role::text];
  }
}

// One note in its frame: 12 pt in on the left, 8 on the right, 4 above and below, a hairline
// under it; the overflow note's frame is tinted and its button stands right of the text, or
// under it below 480 pt.
void note_frame(const PublishingNote& note, const LiveConnection& connection, std::uint32_t sub,
                std::vector<OpcUiAction>& actions, const vantry::Palette& theme) {
  std::optional<vantry::Color> tint;
  if (note.severity == korv::Severity::warning) tint = vantry::kit_color_mix(theme[Role::warning], 0.09f, theme[Role::window]);
  vantry::KitButton button;
  // Stays 0 for a note without a button, so the banner sets no width aside on its right. With a
  // button, the width is measured before the layout, because the banner and the button's position
  // both depend on it.
  float bw = 0;
  if (note.button) {
    button.label = *note.button;
    button.small = true;
    button.kind = vantry::ButtonKind::secondary;
    bw = vantry::kit_button_width(button);
  }
  auto button_beside = [&](const ImRect& body, ImVec2 o, float w) {
    // The button follows the banner's own layout choice for the frame's width, so it never
    // lands on text wrapped across the whole width.
    if (!vantry::banner_layout(w, bw, 8).two_sided) {
      ImGui::SetCursorScreenPos({o.x + 12, body.Max.y + 4});
    } else {
      // Right-aligned with 8 pt to spare and centred on the text's height: in a frame 800 pt wide
      // a 120 pt button starts 672 pt in.
      ImGui::SetCursorScreenPos({o.x + w - 8 - bw, (body.Min.y + body.Max.y) / 2 - 12});
    }
    // The click only queues an action for the caller, so the snapshot being drawn does not change
    // halfway through the frame. The bottom edge returned next is that of the button just drawn,
    // so no other item may come between.
    if (vantry::kit_button(button).clicked) actions.push_back(queue_size_action(connection.id, sub, note));
    return ImGui::GetItemRectMax().y;
  };
  const NoticeBanner banner{.severity = note.severity, .icon_colour = notice_banner_colour(note.severity, theme),
                            .title = note.title, .text = note.text, .right_side = bw};
  if (note.button) {
    framed_notice(banner, tint, button_beside);
  } else {
    framed_notice(banner, tint);
  }
}

// The heading row: "Publish timeline", the caption when it fits, and the legend at the right.
void timeline_heading(const PublishingTimeline& t, const LiveConnection& connection, const vantry::Palette& theme) {
  const float w = ImGui::GetContentRegionAvail().x;
  const vantry::Response row = vantry::kit_allocate({w, 30}, ImGui::GetID("publish-timeline-heading"), vantry::Sense::hover);
  // The row's space has already been taken at this point, so leaving early when it is scrolled out
  // of sight does not shift what follows.
  if (!row.visible) return;
  const vantry::Painter painter = vantry::Painter::window();
  const float mid = (row.rect.Min.y + row.rect.Max.y) / 2;
  const vantry::Galley heading =
      vantry::kit_layout_plain("Publish timeline", vantry::kit_font_mono_medium(11), theme[Role::text_muted]);
  vantry::paint_galley(painter, {row.rect.Min.x + 12, mid - heading.size.y / 2}, heading);

  // The legend is measured completely before anything is drawn, because it is aligned to the right
  // and its start depends on its total width.
  const std::vector<LegendEntry> legend = publish_legend(t.status_changes, t.republished);
  std::vector<vantry::Galley> names;
  float legend_width = 0, counted = 0;
  for (const LegendEntry& e : legend) {
    names.push_back(vantry::kit_layout_plain(e.label, vantry::proportional(11), theme[Role::text_faint]));
    // Each entry is a 10 pt mark, a 4 pt gap and its label. The second sum allows 24 pt per entry
    // instead and serves only to decide whether the caption fits.
    legend_width += 10 + 4 + names.back().size.x;
    counted += names.back().size.x + 24;
  }
  // Gaps of 10 pt stand between entries, one fewer than there are entries. The test for an empty
  // legend keeps the unsigned size from wrapping below zero. Labels of 40, 50 and 60 pt give 192 +
  // 20 = 212 pt.
  legend_width += 10 * static_cast<float>(legend.empty() ? 0 : legend.size() - 1);
  float x = row.rect.Max.x - 10 - legend_width;
  for (std::size_t i = 0; i < legend.size(); ++i) {
    vantry::kit_legend_mark(painter, x + 5, mid, vantry::LegendMark{.shape = legend[i].mark, .tone = kit_tone(legend[i].colour)},
                            theme);
    vantry::paint_galley(painter, {x + 14, mid - names[i].size.y / 2}, names[i]);
    // The step must match the widths added up above, so that the last label ends 10 pt before the
    // right edge.
    x += 14 + names[i].size.x + 10;
  }

  const vantry::Galley caption = vantry::kit_layout_plain(publishing_timeline_caption(connection.name),
                                                          vantry::proportional(11), theme[Role::text_faint]);
  // The caption is left out rather than shortened when space is tight. With a heading of 110 pt, a
  // caption of 260 and a counted legend of 222, it needs a row of at least 640 pt.
  if (w >= heading.size.x + caption.size.x + counted + 48)
    vantry::paint_galley(painter, {row.rect.Min.x + 12 + heading.size.x + 18, mid - caption.size.y / 2}, caption);
}

void timeline_block(const PublishingTimeline& t, const vantry::Palette& theme) {
  // The origin is kept from before the drawing, because the closing line and the final cursor
  // position are both worked out from it.
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  // Each lane takes 26 pt and 36 are added once, so the session lane with two subscriptions makes
  // 114 pt.
  const float height = static_cast<float>(t.lanes.size()) * 26 + 36;
  vantry::TimelineView view = vantry::lane_timeline_layout();
  // Shows the last ten seconds of the one-hour axis. The window can stay constant because the
  // marks' times are worked out anew from the snapshot each time.
  view.window = vantry::TimeWindow{.start = 3'590'000'000, .end = 3'600'000'000, .follow = true, .caller_data = 0};
  // A lane's subtitle stands after its title, 56 pt in at the least.
  std::vector<vantry::TimelineLane> lanes = t.lanes;
  // Works on a copy of the lanes, as the timeline passed in is const. A title 30 pt wide keeps the
  // minimum of 56, while one of 90 pt moves its subtitle to 106.
  for (vantry::TimelineLane& lane : lanes) {
    if (lane.detail_x) continue;
    const float title = vantry::kit_layout_plain(lane.name, vantry::kit_font_mono_medium(11.5f), {}).size.x;
    lane.detail_x = std::max(56.0f, 8 + title + 8);
  }
  view.lanes = lanes;
  view.events = t.events;
  view.ticks = std::span<const vantry::TimelineTick>(t.ticks);
  (void)vantry::timeline_show(ImGui::GetID("publish-timeline"), view);
  // Rounding down and stepping back half a point centres the hairline on a pixel row, which keeps
  // it sharp on an unscaled display.
  vantry::Painter::window().hline(o.x, o.x + w, std::floor(o.y + height) - 0.5f, theme[Role::separator]);
  // Sets the cursor from the computed height, wherever the widget left it. The empty item after it
  // is needed because in ImGui moving the cursor alone does not extend the window's content.
  ImGui::SetCursorScreenPos({o.x, o.y + height});
  ImGui::Dummy({w, 0});
}

}  // namespace

// Meant for a note that has a button; the other notes carry handle 0 and queue size 0.
OpcUiAction queue_size_action(const std::string& connection, std::uint32_t sub, const PublishingNote& note) {
  return action::SetItemQueueSize{connection, sub, note.handle, note.queue_size};
}

// Draws the tab from top to bottom out of one snapshot: tiles, notes, timeline, inspector and item
// grid. User input leaves in two ways, as actions added to the caller's list and as the selected
// item's handle.
void publishing_diagnostics_view(const std::optional<PublishingModel>& model, const LiveConnection& connection,
                                 const SubscriptionModel& subscription, std::optional<std::uint32_t>& selection,
                                 std::vector<OpcUiAction>& actions) {
  if (!model) {
    empty_state(vantry::icon_glyph("activity").view(), "No publish loop",
                "The fixture has no session to publish on. Run without OPC_UI_FIXTURE to see the bench "
                "simulator's.");
    return;
  }
  const PublishingModel& m = *model;
  // Both early exits stand before the style variable is pushed. A return added further down would
  // have to pop it first, or the zero spacing would leak into later widgets.
  if (m.state == PublishingState::Refused) {
    empty_state(vantry::icon_glyph("circle-x").view(), "The server refused the subscription",
                status_code_text(m.status));
    return;
  }
  const vantry::Palette theme = vantry::kit_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // Indexed by item handle, the key that the notes and the grid cells use to look up names.
  std::unordered_map<std::uint32_t, ItemName> names;
  for (const SubscriptionRow& row : subscription.rows) names[row.handle] = ItemName{.name = row.display_name, .label = row.caption.value_or("")};

  const std::array<PublishingTile, 6> tiles = publishing_tiles(m);
  std::array<vantry::MetricTile, 6> strip{};
  // The position i ties a tile to its icon. A tile without a warning sends no colour, which leaves
  // the choice to the strip.
  for (std::size_t i = 0; i < tiles.size(); ++i)
    strip[i] = vantry::MetricTile{.value_colour = tiles[i].warning ? std::optional(theme[Role::warning]) : std::nullopt,
                                  .label = tiles[i].label,
                                  .value = tiles[i].value,
                                  .sub = tiles[i].note,
                                  .icon = tile_glyph(i),
                                  .interactive = false};
  vantry::metrics_strip(ImGui::GetID("publishing-tiles"), strip);

  for (const PublishingNote& note : publishing_notes(m, names)) {
    // Gives each note its own id scope, so that widgets in different notes do not share an ImGui
    // id.
    ImGui::PushID(note.title.c_str());
    note_frame(note, connection, subscription.id, actions, theme);
    ImGui::PopID();
  }

  // Held in a local for both calls below, since its marks refer to strings it owns.
  const PublishingTimeline timeline = publishing_timeline(m, connection, subscription.id);
  timeline_heading(timeline, connection, theme);
  timeline_block(timeline, theme);

  const std::string panel_id = fmt::format("publishing-inspector{}{}", connection.id, subscription.id);
  vantry::InspectorPanel::show(
      panel_id.c_str(),
      vantry::InspectorHeader{.title = fmt::format("Subscription {}", subscription.id),
                              .second = subscription.name, .copy_text = std::nullopt},
      [&] { publishing_inspector(m, connection.name, theme); }, [&] { publishing_inspector_footer(theme); });

  std::vector<vantry::GridColumn> columns;
  // An empty second title becomes no suffix at all. The pointer is read without a check, so each
  // column needs a string there, even if it is empty.
  for (const PublishingColumn& c : publishing_columns)
    columns.push_back({.suffix = *c.second ? std::optional<std::string>(c.second) : std::nullopt,
                       .title = c.title, .width = c.width, .right_align = c.right, .grow = c.grows});
  // The selection is kept as an item handle rather than a row number, so it stays with its item
  // when rows are added or removed. It is turned into a row index again for each frame.
  const std::optional<std::size_t> highlighted = highlighted_row(m, selection);
  const double p = effective_publishing_ms(m);
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(fmt::format("publishing-grid{}{}", connection.id, subscription.id).c_str());
  grid.columns = columns;
  grid.row_count = m.rows.size();
  grid.theme = theme;
  if (highlighted) grid.selected_row = *highlighted;
  // Captures the locals by reference, so the grid must be shown while they are still in scope.
  // Comparing an empty highlight with a row number gives false, so without a selection no cell is
  // treated as highlighted.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    const CellText t = publishing_cell_text(m.rows[cell.row], cell.column, names, p, highlighted == cell.row);
    if (t.second.empty())
      vantry::grid_cell_text(cell, t.text, vantry::monospace(12.5f), role_colour(t.role, theme));
    else
      vantry::grid_cell_text_pair(cell, t.text, role_colour(t.role, theme), t.second, theme[Role::text_faint],
                                  vantry::monospace(12.5f));
  };
  const vantry::RichGridResponse response = grid.show();
  // The click is checked against the row count before it is used as an index, then stored as a
  // handle. The highlight was worked out earlier, so it moves on the next frame.
  if (response.clicked && *response.clicked < m.rows.size()) selection = m.rows[*response.clicked].handle;
  ImGui::PopStyleVar();
  // Ages and rates change with time even when there is no input, so the view asks to be drawn
  // again about 30 times a second. The two empty states return earlier and make no such request.
  vantry::request_repaint_after_animation(1.0 / 30);
}

}  // namespace opc::ui::views
