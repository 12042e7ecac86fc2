#pragma once
// The small texts of the publishing tab: interval counts, the timeline's legend and the queue
// size offered to an overflowing item.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantry/timeline.hpp"

namespace opc::ui::views {

// A whole number of milliseconds: 0 for anything not a finite number above 0, halves away from
// zero, at most 4,294,967,295.
std::uint32_t rounded_ms(double ms);

struct IntervalCount {
  std::string figure, note;
};
// "5 s" with "10 × 500 ms" for 500 ms times 10; "-" with "not answered yet" without a count.
IntervalCount interval_count_texts(double interval_ms, const std::string& interval_text,
                                   std::optional<std::uint32_t> count);

// The colours of the publishing timeline, named over the kit's own timeline tone numbers
// (vantry::timeline_tone), which the marks and the events take.
enum class LaneColour : std::uint8_t { Accent = 0, Warning = 4, Danger = 5, Faint = 6, FaintText = 7 };
constexpr std::uint8_t kit_tone(LaneColour colour) { return static_cast<std::uint8_t>(colour); }

struct LegendEntry {
  std::string label;
  vantry::LegendShape mark = vantry::LegendShape::line;
  LaneColour colour = LaneColour::Accent;
};
std::vector<LegendEntry> publish_legend(bool status_changes, bool republished);

struct QueueOffer {
  double sampling_ms = 0;    // the sampling in effect (the publishing interval for 0 or less)
  std::uint32_t samples = 1;  // samples per publishing interval, at least 1
  std::uint32_t queue = 0;    // the queue in effect
  std::uint32_t suggested = 0;  // at most 1000
};
// What the overflow notice offers an item sampled every `sampling_ms` with a queue of `queue`
// on a subscription publishing every `publishing_ms`.
QueueOffer queue_offer(double publishing_ms, double sampling_ms, std::uint32_t queue);

}  // namespace opc::ui::views
