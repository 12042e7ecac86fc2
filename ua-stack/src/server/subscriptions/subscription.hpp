#pragma once
// A subscription of the server and its monitored items: the revised parameters, the items'
// sampling queues and filters, the retransmission queue and the counters of the publish cycle.
// Everything here is touched on the server's thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/subscriptions/held_value.hpp"
#include "server/subscriptions/item_queue.hpp"
#include "server/subscriptions/item_table.hpp"
#include "server/subscriptions/node_key.hpp"
#include "server/subscriptions/value_queue.hpp"
#include "ua/numeric_range.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

using SteadyTime = std::chrono::steady_clock::time_point;

// What a DataChangeFilter asks of the values an item queues, its deadband resolved to an
// absolute one (a percent deadband against the EURange). No filter is the default: StatusValue.
struct ValueFilter {
  DataChangeTrigger trigger = DataChangeTrigger::StatusValue;
  bool deadband = false;  // the filter has a deadband type
  double absolute_deadband = 0;
};

// What an item keeps of a DataChangeFilter (none: the default), its deadband made absolute.
ValueFilter value_filter_of(const std::optional<DataChangeFilter>& filter, double absolute_deadband);
// Whether `next` passes a DataChangeFilter against the value last queued (none: always); the
// deadband is absolute (a percent deadband comes resolved against the EURange).
bool passes_data_change_filter(const std::optional<DataChangeFilter>& filter, double absolute_deadband,
                               const std::optional<DataValue>& last, const DataValue& next);
// The same test over held values; an empty `last` passes.
bool passes_value_filter(const ValueFilter& filter, const HeldValue& last, const HeldValue& next);

// What only an event item (attribute EventNotifier) holds: its filter and the selected fields
// it queued.
struct EventPart {
  EventFilter filter;
  ItemQueue<EventFieldList> queue;
};

// What few items have, kept out of the item: an event item's part, a data item's index range
// and the deadband of its value filter.
struct ItemExtras {
  std::optional<EventPart> event;
  // The index range a data item asked for: every value it is handed is cut to it.
  std::optional<NumericRange> range;
  bool deadband = false;  // the filter has a deadband type
  double absolute_deadband = 0;
};

// A monitored item of the server: what the request asked, revised, and the values it holds.
// It keeps of the request only what sampling and notifying read, and the node it watches as a key
// of the service's node index.
// Its id is the one its subscription's ItemTable files it under.
struct MonitoredItem {
  std::uint32_t client_handle = 0;
  std::uint32_t attribute_id = 0;
  std::uint32_t queue_size = 1;
  // Where the item is filed among the service's due items (`DueWheel`): its place in the slot
  // (`due_slot`, below).
  std::uint32_t due_place = 0;
  double sampling_ms = 0;
  SteadyTime next_sample{};
  // The node watched, while the item is in the service's node index (empty before and after),
  // and the other items watching it there.
  NodeKey node;
  MonitoredItem* prev_on_node = nullptr;
  MonitoredItem* next_on_node = nullptr;
  std::unique_ptr<ItemExtras> extras;  // null for a data item with no index range and no deadband

  HeldValue latest;  // the newest value handed to the item
  // With the value queued last.
  [[no_unique_address]] ValueQueue queue;
  // The small fields sit in the tail padding of the queue; the enums are stored in a byte each
  // (every value they take fits).
  bool discard_oldest = true;
  bool fresh = false;  // `latest` came since the last sample
  MonitoringMode mode : 8 = MonitoringMode::Reporting;
  TimestampsToReturn timestamps : 8 = TimestampsToReturn::Both;
  DataChangeTrigger trigger : 8 = DataChangeTrigger::StatusValue;  // of its value filter
  // The slot of the due items it is filed in, `not_due` while it is not filed.
  static constexpr std::uint16_t not_due = 0xFFFF;
  std::uint16_t due_slot = not_due;

  // An event item's part; null for a data item.
  EventPart* event() { return extras && extras->event ? &*extras->event : nullptr; }
  const EventPart* event() const { return extras && extras->event ? &*extras->event : nullptr; }
  // The index range a data item asked for, or null.
  const NumericRange* range() const { return extras && extras->range ? &*extras->range : nullptr; }
  // The item's extras, made when it has none.
  ItemExtras& extras_made();
  // Makes the item an event item with `filter`.
  void set_event_filter(const EventFilter& filter) { extras_made().event.emplace().filter = filter; }
  void set_range(const NumericRange& range) { extras_made().range = range; }

  // What the item keeps of its DataChangeFilter.
  ValueFilter filter() const {
    return extras ? ValueFilter{trigger, extras->deadband, extras->absolute_deadband} : ValueFilter{trigger};
  }
  void set_filter(const ValueFilter& f);

  // Queues a value, dropping by discardOldest when full and marking the value that remains; it
  // becomes the value the next sample is compared with.
  void enqueue(HeldValue value) { queue.push(std::move(value), queue_size, discard_oldest); }
  void enqueue(DataValue value) { enqueue(HeldValue(std::move(value))); }
  // Queues an event's fields, dropping by discardOldest when full; nothing for a data item.
  void enqueue_event(Array<Variant> fields);
  bool has_notifications() const {
    const EventPart* e = event();
    return !queue.empty() || (e && !e->queue.empty());
  }
  // Hands the item a new value of its node: it becomes the latest, cut to the item's range.
  void offer(const HeldValue& value);
  // Takes a sample when one is due and new: queued when it passes the filter.
  void sample(SteadyTime now);
  // The value as the item's TimestampsToReturn gives it.
  DataValue shaped(DataValue v) const;
};

// A plant-sized subscription holds one of these for each item it watches, in its ItemTable's
// blocks, with its queue of two: 184 bytes.
static_assert(sizeof(MonitoredItem) <= 184, "a monitored item keeps only what sampling and notifying read");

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

  ItemTable<MonitoredItem> items;  // by id: creation order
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
