// The publishing snapshot of one subscription, copied from its connection record.
#include "views/publishing/model.hpp"

#include <algorithm>
#include <cmath>

#include "opc/engine/shared.hpp"

namespace opc::ui::views {
namespace {

using std::chrono::nanoseconds;

// A stamp later than now counts as age zero, so a message that arrives after the clock was read is
// treated as brand new and no caller has to handle a negative age.
nanoseconds age_of(Mono now, Mono at) { return at > now ? nanoseconds{0} : now - at; }

// Counted in ticks of 100 ns, 10,000,000 to the second, which is the unit the divisions below rely
// on.
constexpr std::int64_t ticks_1970 = 116444736000000000;

// Times before 1970 collapse to 0, the same value the snapshot uses for a message without a
// publish time. Fractions of a millisecond are dropped: 15,000,000 ticks past 1970 give 1 × 1000 +
// 5,000,000 / 10,000 = 1500 ms.
std::int64_t unix_ms_of_ticks(std::int64_t ticks) {
  if (ticks < ticks_1970) return 0;
  const std::int64_t since = ticks - ticks_1970;
  return since / 10000000 * 1000 + since % 10000000 / 10000;
}

// The % operator keeps the sign of its left side, so a negative second needs the added slot count
// to land inside the ring. The result is always a valid index: second -1 maps to the last slot.
std::int64_t slot_of(std::int64_t second) {
  const std::int64_t r = second % static_cast<std::int64_t>(rate_slot_count);
  return r < 0 ? r + static_cast<std::int64_t>(rate_slot_count) : r;
}

// Walks the per-second ring backwards from the last counted second and stops at the edge of the
// minute. With now at 100 and the last count at 70, floor is 40 and seconds 70 down to 41 are
// added. If the last count is ahead of now, the minute ends there instead. Seconds without values
// are read too, so their slots must hold zero, and the ring needs at least 60 slots to keep the
// seconds apart.
std::uint64_t item_values_last_minute(const ItemRecord& item, std::int64_t now_unix_s) {
  if (item.last_counted_second == std::numeric_limits<std::int64_t>::min()) return 0;
  const std::int64_t last = item.last_counted_second;
  const std::int64_t floor = std::max(now_unix_s, last) - 60;
  std::uint64_t sum = 0;
  for (std::int64_t i = 0; i < 60; ++i) {
    const std::int64_t second = last - i;
    if (second <= floor) break;
    sum += item.rate_slots[static_cast<std::size_t>(slot_of(second))];
  }
  return sum;
}

PublishingEventKind kind_of(const MessageLogEntry& e) {
  switch (e.kind) {
    case MessageLogEntry::Data:
      return PublishingEventKind::DataChange;
    case MessageLogEntry::KeepAlive:
      return PublishingEventKind::KeepAlive;
    // Any kind other than data or keep-alive is shown as a status change.
    default:
      return PublishingEventKind::StatusChange;
  }
}

PublishingEvent event_of(const MessageLogEntry& e) {
  return PublishingEvent{.received = e.received_mono,
                         .latency = e.publish_round_trip,
                         .sequence = e.sequence_number,
                         .values = e.value_count,
                         .overflow_values = e.overflow_count,
                         .republished = e.republished,
                         .kind = kind_of(e)};
}

}  // namespace

double effective_publishing_ms(const PublishingModel& model) {
  return model.revised_publishing_ms ? *model.revised_publishing_ms : model.requested_publishing_ms;
}

nanoseconds overflow_window(double publishing_ms) {
  constexpr nanoseconds least = std::chrono::seconds(10);
  // NaN would pass through the clamp, and converting it to an integer is undefined, so it leaves
  // first. The clamp also keeps the nanosecond count in range: 500 ms gives 1.5 s, raised to 10 s,
  // while 5000 ms gives 15 s.
  if (std::isnan(publishing_ms)) return least;
  const double seconds = std::clamp(3.0 * publishing_ms / 1000.0, 0.0, 3600.0);
  const auto window = nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
  return std::max(window, least);
}

std::optional<PublishingModel> build_publishing_model(const ConnectionRecord& conn, SubId sub, Mono now,
                                                      std::int64_t now_unix_s) {
  const SubscriptionRecord* s = conn.find_subscription(sub);
  if (s == nullptr) return std::nullopt;
  // The lanes keep one second more than the ten the timeline shows, so a mark is still in the list
  // just after it passes the left edge.
  constexpr nanoseconds minute = std::chrono::seconds(60), timeline = std::chrono::seconds(11);

  PublishingModel m;
  m.now = now;
  m.requested_publishing_ms = s->requested_publishing_ms;
  m.revised_publishing_ms = s->revised_publishing_ms;
  m.requested_keep_alive = s->requested_keep_alive;
  m.revised_keep_alive = s->revised_keep_alive;
  m.requested_lifetime = s->requested_lifetime;
  m.revised_lifetime = s->revised_lifetime;
  m.max_notifications = s->max_notifications;
  m.publishing_enabled = s->publishing_enabled;
  m.priority = s->priority;
  // Refusal is tested before the connection's state, so a refused subscription keeps its status
  // code even after the connection has closed.
  if (s->state.kind == SubscriptionState::Failed) {
    m.state = PublishingState::Refused;
    m.status = s->state.status;
  } else if (conn.state == state_closed || conn.state == state_failed) {
    m.state = PublishingState::ConnectionEnded;
  } else {
    m.state = s->state.kind == SubscriptionState::Active ? PublishingState::Active : PublishingState::Creating;
  }
  m.session_subscriptions = conn.subscriptions.size();
  m.outstanding_publish = conn.publish_pending;

  // The last minute of messages.
  nanoseconds span{0};
  for (const MessageLogEntry& e : s->message_log) {
    const nanoseconds age = age_of(now, e.received_mono);
    // Old entries are skipped rather than ending the loop, so the figures do not depend on the
    // log's order.
    if (age > minute) continue;
    span = std::max(span, age);
    if (e.kind == MessageLogEntry::Data) {
      ++m.data_changes;
      m.values_last_minute += e.value_count;
      m.overflow_last_minute += e.overflow_count;
    } else if (e.kind == MessageLogEntry::KeepAlive) {
      ++m.keep_alives;
    }
    m.republished_last_minute += e.republished ? 1 : 0;
  }
  // The rate is taken over the age of the oldest counted message, not a fixed minute: 40 values
  // with the oldest 20 s back give 2.0 per second. The lower bound of 1 s stops a first message
  // from showing a huge rate and avoids dividing by zero on an empty log.
  const double span_s = std::clamp(std::chrono::duration<double>(span).count(), 1.0, 60.0);
  m.values_per_second = m.values_last_minute / span_s;

  // Response times belong to the connection, so these figures cover all its subscriptions. Both
  // stay empty when the last minute had no response.
  std::vector<nanoseconds> latencies;
  for (const auto& [received, latency] : conn.response_times)
    if (age_of(now, received) <= minute) latencies.push_back(latency);
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    nanoseconds sum{0};
    for (const nanoseconds l : latencies) sum += l;
    const std::size_t n = latencies.size();
    m.latency_mean = sum / static_cast<std::int64_t>(n);
    // The index rounds down in the sorted list: 40 samples pick index 38, and 10 samples pick
    // index 9, the slowest.
    m.latency_p95 = latencies[std::min(n - 1, n * 95 / 100)];
  }

  if (!s->message_log.empty()) {
    const MessageLogEntry& last = s->message_log.back();
    m.last_message = LastMessage{.publish_time_ms = last.publish_time ? unix_ms_of_ticks(*last.publish_time) : 0,
                                 .sequence = last.sequence_number,
                                 .kind = kind_of(last),
                                 .republished = last.republished};
    // A keep-alive carries the number the next message will use, so 8 means that 7 was the last
    // one used. The test above zero keeps the subtraction from wrapping round.
    m.last_sequence_used = last.kind == MessageLogEntry::KeepAlive && last.sequence_number > 0
                               ? last.sequence_number - 1
                               : last.sequence_number;
  }

  // Each subscription of the connection gets a lane, even one without recent events, and the order
  // is that of the record.
  for (const SubscriptionRecord& other : conn.subscriptions) {
    PublishingLane lane{.events = {}, .sub = other.sub};
    for (const MessageLogEntry& e : other.message_log)
      if (age_of(now, e.received_mono) <= timeline) lane.events.push_back(event_of(e));
    m.lanes.push_back(std::move(lane));
  }
  for (const Mono at : conn.request_times)
    if (age_of(now, at) <= timeline) m.publish_requests.push_back(at);

  // Needs the publishing intervals already copied into m above.
  const nanoseconds window = overflow_window(effective_publishing_ms(m));
  for (const ItemRecord& item : s->items) {
    PublishingRow row;
    if (item.revised) row.revised = PublishingRow::Revised{.sampling_ms = item.revised->sampling_ms,
                                                           .queue_size = item.revised->queue_size};
    row.state = item.state.kind;
    row.refusal_status = item.state.status;
    row.requested_sampling_ms = item.sampling_ms;
    row.requested_queue_size = item.queue_size;
    row.values_last_minute = item_values_last_minute(item, now_unix_s);
    row.overflow_count = item.overflows;
    row.handle = item.handle.value;
    row.overflowing = item.last_overflow && age_of(now, *item.last_overflow) <= window;
    m.rows.push_back(row);
  }
  return m;
}

std::optional<PublishingModel> read_publishing_model(const EngineShared& engine, ConnId conn, SubId sub) {
  return engine.read([&](const EngineModel& model) -> std::optional<PublishingModel> {
    const ConnectionRecord* record = model.find(conn);
    if (record == nullptr) return std::nullopt;
    // Both clocks are read inside the callback, so time spent waiting to read the engine does not
    // age the snapshot. The wall clock serves the per-second item counts, and the monotonic one
    // serves the message ages.
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t unix_s = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(wall).count());
    return build_publishing_model(*record, sub, std::chrono::steady_clock::now(), unix_s);
  });
}

}  // namespace opc::ui::views
