// The texts of the publishing tab: tiles, notes, lane titles and timeline events.
#include "opc/ui/views/publishing/view.hpp"

#include <cmath>

#include <fmt/format.h>

#include "opc/ui/app/page_tab.hpp"
#include "opc/ui/views/publishing/legend.hpp"

namespace opc::ui::views {
namespace {

bool revised_differs(const PublishingModel& m) {
  return m.revised_publishing_ms && !(std::abs(*m.revised_publishing_ms - m.requested_publishing_ms) < 0.5);
}

std::string latency_part(const std::optional<std::chrono::nanoseconds>& latency) {
  if (!latency) return {};
  return fmt::format(" · {} ms", std::chrono::duration_cast<std::chrono::milliseconds>(*latency).count());
}

std::string kind_text(const PublishingEvent& e) {
  switch (e.kind) {
    case 0:
      return fmt::format("seq {} · {} {}{}{}", e.sequence, e.values, e.values == 1 ? "value" : "values",
                         e.overflow_values != 0 ? fmt::format(" · {} overflow", e.overflow_values) : std::string{},
                         latency_part(e.latency));
    case 1:
      return fmt::format("keep-alive · next seq {}{}", e.sequence, latency_part(e.latency));
    default:
      return fmt::format("status change · seq {}{}", e.sequence, latency_part(e.latency));
  }
}

}  // namespace

std::string publishing_interval_text(const PublishingModel& model) {
  return interval_ms_text(rounded_ms(effective_publishing_ms(model)));
}

std::array<PublishingTile, 6> publishing_tiles(const PublishingModel& m) {
  const double p = effective_publishing_ms(m);
  const std::string interval = publishing_interval_text(m);
  const std::string requested = interval_ms_text(rounded_ms(m.requested_publishing_ms));
  std::string publishing_note = !m.revised_publishing_ms ? "requested, not answered yet"
                                : !revised_differs(m)    ? "as requested"
                                                         : fmt::format("requested {} · revised", requested);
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

std::vector<PublishingNote> publishing_notes(const PublishingModel& m,
                                             const std::unordered_map<std::uint32_t, ItemName>& names) {
  std::vector<PublishingNote> out;
  if (m.state == 3)
    out.push_back({.kind = 0, .title = "The connection ended.", .text = "These are the last numbers the session had.",
                   .button = std::nullopt, .handle = 0, .queue_size = 0});
  if (revised_differs(m)) {
    const std::uint32_t asked = rounded_ms(m.requested_publishing_ms), got = rounded_ms(*m.revised_publishing_ms);
    const std::string got_text = interval_ms_text(got);
    out.push_back(
        {.kind = 0,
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
    const double sampling = row.revised ? row.revised->sampling_ms : row.requested_sampling_ms;
    const std::uint32_t queue = row.revised ? row.revised->queue_size : row.requested_queue_size;
    const QueueOffer offer = queue_offer(effective_publishing_ms(m), sampling, queue);
    const auto it = names.find(row.handle);
    const std::string name = it != names.end() ? it->second.name : fmt::format("Item {}", row.handle);
    out.push_back({.kind = 1,
                   .title = fmt::format("{} overflows its queue.", name),
                   .text = fmt::format("Sampled every {}, published every {}: {} {} for a queue of {}. The oldest "
                                       "is discarded and the next value carries the Overflow bit (0x0080).",
                                       interval_ms_text(rounded_ms(offer.sampling_ms)), publishing_interval_text(m),
                                       offer.samples, offer.samples == 1 ? "sample" : "samples", offer.queue),
                   .button = fmt::format("Queue size {}", offer.suggested),
                   .handle = row.handle,
                   .queue_size = offer.suggested});
    break;
  }
  return out;
}

std::string lane_title(std::string_view name) {
  // Counted in characters, not bytes.
  std::size_t chars = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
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

}  // namespace opc::ui::views
