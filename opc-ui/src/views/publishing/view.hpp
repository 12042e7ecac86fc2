#pragma once
// The publishing tab of a subscription page: its tiles, notes and timeline texts, and the view
// that draws them over the engine's record of the connection.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "actions/ui_action.hpp"
#include "korv/severity.hpp"
#include "model/model.hpp"
#include "views/publishing/grid.hpp"
#include "views/publishing/model.hpp"
#include "vantry/timeline.hpp"

namespace opc::ui::views {

struct PublishingTile {
  std::string label, glyph, value, note;
  bool warning = false;
};
// The six tiles: Publishing, Keep-alive, Lifetime, Notifications, Sequence, Queue overflow.
std::array<PublishingTile, 6> publishing_tiles(const PublishingModel& model);

// The interval in effect's text: "500 ms", "1 s".
std::string publishing_interval_text(const PublishingModel& model);

struct PublishingNote {
  korv::Severity severity = korv::Severity::info;
  std::string title, text;
  std::optional<std::string> button;  // "Queue size {n}" on the overflow note
  std::uint32_t handle = 0, queue_size = 0;
};
// The notes, in order: the connection ended, the interval revised, the first overflowing item.
std::vector<PublishingNote> publishing_notes(const PublishingModel& model,
                                             const std::unordered_map<std::uint32_t, ItemName>& names);

// A lane's title: a name of more than 14 characters is cut to 13 and "…".
std::string lane_title(std::string_view name);
// The text of one timeline event: "seq 4 · 3 values · 12 ms", "keep-alive · next seq 5", ...
std::string publishing_event_text(const PublishingEvent& event);

// An instant on the publish timeline: 3 600 000 000 µs less its age at `now` (0 from an hour).
std::uint64_t publishing_timeline_time(Mono now, Mono at);

// The publish timeline of the last 10 s as the kit's timeline takes it: the session lane of
// PublishRequests, then one lane per subscription of the session, the events numbered from 1
// and the ticks "-10 s" to "now". The lanes and events point into the texts held here, so the
// record is moved, never copied.
struct PublishingTimeline {
  std::vector<std::string> lane_titles, lane_subtitles, event_texts;
  std::vector<vantry::TimelineLane> lanes;
  std::vector<vantry::TimelineEvent> events;
  std::vector<vantry::TimelineTick> ticks;
  bool status_changes = false, republished = false;  // the legend's flags

  PublishingTimeline() = default;
  PublishingTimeline(PublishingTimeline&&) = default;
  PublishingTimeline& operator=(PublishingTimeline&&) = default;
  PublishingTimeline(const PublishingTimeline&) = delete;
  PublishingTimeline& operator=(const PublishingTimeline&) = delete;
};
PublishingTimeline publishing_timeline(const PublishingModel& model, const LiveConnection& connection,
                                       std::uint32_t page_sub);
// The caption beside the heading, "last 10 s · session {name}, all subscriptions".
std::string publishing_timeline_caption(const std::string& connection_name);

// The action of an overflow note's button.
OpcUiAction queue_size_action(const std::string& connection, std::uint32_t sub, const PublishingNote& note);

// Draws the tab for one frame from the model built this frame (none: no engine, connection or
// subscription); a clicked grid row becomes the `selection`.
void publishing_diagnostics_view(const std::optional<PublishingModel>& model, const LiveConnection& connection,
                                 const SubscriptionModel& subscription, std::optional<std::uint32_t>& selection,
                                 std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
