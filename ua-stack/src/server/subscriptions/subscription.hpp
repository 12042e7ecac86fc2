#pragma once
// A subscription of the server and its monitored items: the revised parameters, the items'
// sampling queues and filters, the retransmission queue and the counters of the publish cycle.
// Everything here is touched on the server's thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/subscriptions/item_queue.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

using SteadyTime = std::chrono::steady_clock::time_point;

// Whether `next` passes a DataChangeFilter against the value last queued (none: always); the
// deadband is absolute (a percent deadband comes resolved against the EURange).
bool passes_data_change_filter(const std::optional<DataChangeFilter>& filter, double absolute_deadband,
                               const std::optional<DataValue>& last, const DataValue& next);

// The InfoBits of a DataValue whose queue overflowed: InfoType DataValue and Overflow.
inline constexpr std::uint32_t overflow_bits = 0x00000480;

struct MonitoredItem {
  std::uint32_t id = 0;
  std::uint32_t subscription_id = 0;
  ReadValueId item;
  MonitoringMode mode = MonitoringMode::Reporting;
  std::uint32_t client_handle = 0;
  double sampling_ms = 0;
  std::uint32_t queue_size = 1;
  bool discard_oldest = true;
  TimestampsToReturn timestamps = TimestampsToReturn::Both;
  std::optional<DataChangeFilter> filter;
  double deadband = 0;  // absolute

  std::optional<DataValue> latest;  // the newest value handed to the item
  bool fresh = false;               // `latest` came since the last sample
  std::optional<DataValue> last_queued;
  ItemQueue<DataValue> queue;
  SteadyTime next_sample{};
  // An event item (attribute EventNotifier): its filter and the selected fields it queued.
  std::optional<EventFilter> event_filter;
  ItemQueue<EventFieldList> events;

  // Queues a value, dropping by discardOldest when full and marking the value that remains.
  void enqueue(DataValue value);
  // Queues an event's fields, dropping by discardOldest when full.
  void enqueue_event(Array<Variant> fields);
  bool has_notifications() const { return !queue.empty() || !events.empty(); }
  // Takes a sample when one is due and new: queued when it passes the filter.
  void sample(SteadyTime now);
  // The value as the item's TimestampsToReturn gives it.
  DataValue shaped(DataValue v) const;
};

// The messages a subscription keeps for Republish, oldest first, at most `capacity`.
class RetransmissionQueue {
 public:
  explicit RetransmissionQueue(std::size_t capacity = 32) : capacity_(capacity) {}
  void add(NotificationMessage message);
  // Removes an acknowledged message; false when it is not held.
  bool acknowledge(std::uint32_t sequence_number);
  const NotificationMessage* find(std::uint32_t sequence_number) const;
  std::vector<std::uint32_t> available() const;
  std::size_t size() const { return messages_.size(); }

 private:
  std::size_t capacity_;
  std::deque<NotificationMessage> messages_;
};

// The number after `n`: 1 follows 4,294,967,295 (0 is never used).
constexpr std::uint32_t next_sequence_number(std::uint32_t n) { return n == 0xFFFFFFFFu ? 1 : n + 1; }

struct SubscriptionLimits {
  double min_publishing_ms = 50;
  double min_sampling_ms = 10;
  std::uint32_t max_keep_alive = 10'000;
  std::uint32_t max_lifetime = 100'000;
};

struct Subscription {
  std::uint32_t id = 0;
  NodeId session_id;
  std::string user_key;
  double interval_ms = 0;
  std::uint32_t lifetime_count = 0;
  std::uint32_t max_keep_alive = 0;
  std::uint32_t max_notifications = 0;  // per message; 0: no limit
  bool enabled = true;
  std::uint8_t priority = 0;

  std::map<std::uint32_t, std::shared_ptr<MonitoredItem>> items;  // by id: creation order
  std::uint32_t next_sequence = 1;
  RetransmissionQueue retransmission;
  std::uint32_t keep_alive_counter = 0;
  std::uint32_t lifetime_counter = 0;
  bool message_sent = false;  // a first message (or keep-alive) went out
  bool late = false;          // wants to publish and found no Publish request
  std::uint32_t next_item = 0;  // the item id the next message starts at (or the first after it)
  SteadyTime next_publish{};

  // Applies the revision rules to a requested interval and counts.
  void revise(double requested_interval, std::uint32_t requested_lifetime, std::uint32_t requested_keep_alive,
              const SubscriptionLimits& limits);
  bool has_notifications() const;
  // The next message with notifications (consuming a sequence number), at most
  // max_notifications of them; `more` tells whether some were left queued.
  NotificationMessage take_message(DateTime now, bool& more);
  // A keep-alive: no notifications, the next sequence number, which it does not consume.
  NotificationMessage keep_alive(DateTime now) const;
};

}  // namespace ua::server
