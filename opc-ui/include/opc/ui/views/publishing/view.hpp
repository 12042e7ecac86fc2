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

#include "opc/ui/app/ui_action.hpp"
#include "opc/ui/live/model.hpp"
#include "opc/ui/views/publishing/grid.hpp"
#include "opc/ui/views/publishing/model.hpp"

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
  std::uint8_t kind = 0;  // 0 information, 1 warning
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

// The action of an overflow note's button.
OpcUiAction queue_size_action(const std::string& connection, std::uint32_t sub, const PublishingNote& note);

// Draws the tab for one frame from the model built this frame (none: no engine, connection or
// subscription); a clicked grid row becomes the `selection`.
void publishing_diagnostics_view(const std::optional<PublishingModel>& model, const LiveConnection& connection,
                                 const SubscriptionModel& subscription, std::optional<std::uint32_t>& selection,
                                 std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
