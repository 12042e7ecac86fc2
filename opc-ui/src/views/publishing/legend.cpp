// Interval counts, the timeline legend and the queue offer of the publishing tab.
#include "views/publishing/legend.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "actions/pages.hpp"

namespace opc::ui::views {

// The checks come before the cast because converting a double outside the target's range is
// undefined. NaN, infinity and anything not above 0 give 0, and 5e9 is held at 4294967295.
std::uint32_t rounded_ms(double ms) {
  if (!std::isfinite(ms) || ms <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(ms), 4294967295.0));
}

IntervalCount interval_count_texts(double interval_ms, const std::string& interval_text,
                                   std::optional<std::uint32_t> count) {
  if (!count) return {.figure = "-", .note = "not answered yet"};
  // The product is rounded, not the interval: 3 × 33.4 ms gives 100 ms, where rounding first would
  // give 99.
  return {.figure = interval_ms_text(rounded_ms(interval_ms * *count)),
          .note = fmt::format("{} × {}", *count, interval_text)};
}

std::vector<LegendEntry> publish_legend(bool status_changes, bool republished) {
  std::vector<LegendEntry> out{{.label = "data change", .mark = vantry::LegendShape::bar, .colour = LaneColour::Accent},
                               {.label = "keep-alive", .mark = vantry::LegendShape::ring, .colour = LaneColour::Faint},
                               {.label = "overflow", .mark = vantry::LegendShape::bar, .colour = LaneColour::Warning}};
  // The optional entries go in before PublishRequest, which therefore stays last.
  if (republished) out.push_back({.label = "republished", .mark = vantry::LegendShape::diamond, .colour = LaneColour::Accent});
  if (status_changes) out.push_back({.label = "status change", .mark = vantry::LegendShape::disc, .colour = LaneColour::Danger});
  out.push_back({.label = "PublishRequest", .mark = vantry::LegendShape::line, .colour = LaneColour::FaintText});
  return out;
}

// Works out how many samples fall into one publishing interval, rounded up, and suggests a queue
// one larger than both that number and the present queue, up to 1000. Publishing at 1000 ms and
// sampling at 300 ms makes 4 samples, so a queue of 1 gets the suggestion 5.
QueueOffer queue_offer(double publishing_ms, double sampling_ms, std::uint32_t queue) {
  QueueOffer o;
  o.sampling_ms = sampling_ms > 0 ? sampling_ms : publishing_ms;
  if (publishing_ms > 0 && o.sampling_ms > 0 && std::isfinite(publishing_ms) && std::isfinite(o.sampling_ms))
    o.samples = static_cast<std::uint32_t>(std::clamp(std::ceil(publishing_ms / o.sampling_ms), 1.0, 4294967295.0));
  o.queue = queue;
  // Added in 64 bits, so that a queue at the 32-bit maximum does not wrap round to 0.
  const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t{queue} + 1, std::uint64_t{o.samples} + 1);
  o.suggested = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, 1000));
  return o;
}

}  // namespace opc::ui::views
