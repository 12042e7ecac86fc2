/*
 * Works out a subscription's revised parameters and builds the messages it sends. A data message
 * drains the queues of the reporting items in id order, while a keep-alive only borrows the next
 * sequence number. The place to resume is kept in next_item between calls, so calls to
 * take_message build on each other.
 */
#include "server/subscriptions/subscription.hpp"

#include <algorithm>
#include <cmath>

namespace ua::server {

void Subscription::revise(double requested_interval, std::uint32_t requested_lifetime,
                          std::uint32_t requested_keep_alive, const SubscriptionLimits& limits) {
  // NaN and infinity fall back to the minimum here, because they would pass through max and min
  // unpredictably.
  interval_ms = std::isfinite(requested_interval) ? std::max(requested_interval, limits.min_publishing_ms)
                                                  : limits.min_publishing_ms;
  interval_ms = std::min(interval_ms, 3'600'000.0);
  max_keep_alive = std::clamp<std::uint32_t>(requested_keep_alive == 0 ? 10 : requested_keep_alive, 1, limits.max_keep_alive);
  // The upper bound is raised to three keep-alives as well, since clamp needs its low bound not
  // above its high one. A requested lifetime of 5 with a keep-alive of 10 becomes 30.
  lifetime_count = std::clamp<std::uint32_t>(requested_lifetime, 3 * max_keep_alive, std::max(limits.max_lifetime, 3 * max_keep_alive));
}

bool Subscription::has_notifications() const {
  // Items in another mode may hold queued values; they do not count here, just as take_message
  // passes over them.
  for (const auto& [id, item] : items)
    if (item->mode == MonitoringMode::Reporting && item->has_notifications()) return true;
  return false;
}

NotificationMessage Subscription::take_message(DateTime now, bool& more) {
  DataChangeNotification change;
  EventNotificationList events;
  more = false;
  const std::size_t limit = max_notifications == 0 ? SIZE_MAX : max_notifications;
  auto full = [&] { return change.monitored_items.size() + events.events.size() >= limit; };
  // Takes what one item holds until the message is full; false when it is.
  auto take = [&](MonitoredItem& item) {
    if (item.mode != MonitoringMode::Reporting) return true;
    if (auto* event = item.event()) {
      auto& queued = event->queue;
      while (!queued.empty()) {
        // Fullness is tested only while something is still queued, so a message that ends exactly
        // full with nothing left does not set `more`.
        if (full()) return false;
        events.events.push_back(std::move(queued.front()));
        queued.pop_front();
      }
    }
    while (!item.queue.empty()) {
      if (full()) return false;
      MonitoredItemNotification n;
      n.client_handle = item.client_handle;
      n.value = item.shaped(item.queue.take_front().take());
      change.monitored_items.push_back(std::move(n));
    }
    return true;
  };
  // A message starts at the item the last one stopped at and wraps round: items sampled again
  // before the rest were sent must not keep those waiting for ever.
  const auto start = items.lower_bound(next_item);
  auto stop = [&](auto it) {
    more = true;
    next_item = it->first;
  };
  for (auto it = start; it != items.end() && !more; ++it)
    if (!take(*it->second)) stop(it);
  for (auto it = items.begin(); it != start && !more; ++it)
    if (!take(*it->second)) stop(it);
  NotificationMessage m;
  m.sequence_number = next_sequence;
  next_sequence = next_sequence_number(next_sequence);
  m.publish_time = now;
  if (!change.monitored_items.empty()) m.notification_data.push_back(ExtensionObject::from(std::move(change)));
  if (!events.events.empty()) m.notification_data.push_back(ExtensionObject::from(std::move(events)));
  return m;
}

NotificationMessage Subscription::keep_alive(DateTime now) const {
  NotificationMessage m;
  // next_sequence is left as it is, so the next data message carries this same number.
  m.sequence_number = next_sequence;
  m.publish_time = now;
  return m;
}

}  // namespace ua::server
