#pragma once
// The records of a connection's data subscriptions in the engine shared state: each subscription
// with its monitored items (current value, chart samples, per-second rates, overflow counts) and
// its message log. The subscription task and the notification handlers write them under the
// shared state's write lock; the front end reads them under the read lock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korv/text/tiny_text.hpp"
#include "opc/codec/values.hpp"
#include "opc/engine/compact_optional.hpp"
#include "opc/engine/handle_index.hpp"
#include "opc/engine/held_value.hpp"
#include "opc/engine/item_changes.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/rate_slots.hpp"
#include "opc/engine/sample_ring.hpp"
#include "opc/engine/shared_node_id.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

// "sub-4", "item-7": how messages and log fields name a subscription and an item.
inline std::string sub_text(SubId sub) { return "sub-" + std::to_string(sub.value); }
inline std::string item_text(ItemHandle item) { return "item-" + std::to_string(item.value); }

// Creating until the server confirmed, then Active, or Failed with the failure's status.
struct SubscriptionState {
  enum Kind : std::uint8_t { Creating = 0, Active = 1, Failed = 2 };
  Kind kind = Creating;
  std::uint32_t status = 0;  // Failed only
  friend bool operator==(const SubscriptionState&, const SubscriptionState&) = default;
};

// An item of a subscription. A plant-sized list holds a hundred thousand of them, most never
// getting a value, so the members are packed small first (the 4-byte ones together, filling the
// record's first words to the NodeId) and the minute's counters are made with the first value.
struct ItemRecord {
  ItemHandle handle;  // also the client handle on the server
  std::uint32_t queue_size = 0;
  std::uint32_t sample_limit = 600;  // shared out by item_sample_limit in a large subscription
  std::optional<std::uint32_t> server_item_id;
  SubscriptionState state;
  std::uint32_t overflows = 0;  // stays at its most once reached
  NodeId node;
  korv::TinyText label;  // a short one in the record itself
  // The node's DataType once read; the items of one type share the one NodeId.
  SharedNodeId data_type;
  double sampling_ms = 0;
  struct Revised {
    double sampling_ms = 0;
    std::uint32_t queue_size = 0;
    friend bool operator==(const Revised&, const Revised&) = default;
  };
  TailOptional<Revised> revised;
  static_assert(sizeof(TailOptional<Revised>) == sizeof(Revised), "the flag sits in the tail padding");

  SampleRing samples;
  ItemValue value;  // the current value, read member by member as a DataValue; empty before the first
  // SourceTimestamp minus ServerTimestamp (ms) of the latest value whose SourceTimestamp moved
  // from the one before it: a steady value's source time is its last change, not the clock.
  OptionalMs clock_skew_ms;
  std::uint64_t updates = 0;
  OptionalSteadyTime last_overflow;
  // The values of each of the last 60 seconds, second s in slot s mod 60, at most 65,535 a
  // second each.
  RateSlots rate_slots;
  std::int64_t last_counted_second = std::numeric_limits<std::int64_t>::min();
  std::uint64_t version = 0;
};

static_assert(sizeof(ItemRecord) <= 224, "a plant-sized list holds one an item");

// One applied NotificationMessage, as the subscription's message log keeps it.
struct MessageLogEntry {
  enum Kind : std::uint8_t { Data = 0, KeepAlive = 1, StatusChange = 2 };
  std::optional<std::int64_t> publish_time;  // DateTime ticks
  std::int64_t received_at = 0;              // DateTime ticks
  std::chrono::steady_clock::time_point received_mono{};
  std::optional<std::chrono::nanoseconds> publish_round_trip;
  std::uint32_t sequence_number = 0;
  std::uint32_t value_count = 0;
  std::uint32_t overflow_count = 0;
  bool republished = false;
  std::uint8_t kind = Data;
};

// Why the server lost a subscription that was then created again: it no longer knew the session
// and a new one was made (a restart, or a session that timed out); the link was lost and the
// same session was activated again, without the subscription; or it dropped the subscription
// while the session went on.
enum class SubscriptionRecreation : std::uint8_t { NewSession, LinkLost, DroppedByServer };

struct SubscriptionRecord {
  SubId sub;
  SubscriptionState state;
  std::optional<std::uint32_t> server_id;
  double requested_publishing_ms = 0;
  std::optional<std::uint32_t> requested_keep_alive, requested_lifetime;
  std::optional<double> revised_publishing_ms;
  std::optional<std::uint32_t> revised_keep_alive, revised_lifetime;
  std::uint32_t max_notifications = 0;  // 0: no limit
  bool publishing_enabled = true;
  std::uint8_t priority = 0;
  std::vector<ItemRecord> items;  // in the order added
  HandleIndex handle_index;  // ItemHandle to position in items
  std::deque<MessageLogEntry> message_log;
  std::size_t message_log_limit = 10000;
  std::uint32_t republished_count = 0;
  std::uint32_t lost_count = 0;
  std::optional<std::uint32_t> last_status_change;
  // The server no longer has the subscription (it refused to take it over after a restart):
  // it is created again, with the items asked for, once the session is back.
  bool recreate_due = false;
  // Created again after the server lost it; the page says so once, with why.
  bool recreated = false;
  SubscriptionRecreation recreated_after = SubscriptionRecreation::NewSession;
  // Since its last notification: the link to the server was lost; a new session was made.
  bool link_lost = false;
  bool session_renewed = false;
  std::uint64_t version = 0;
  // The items that took a version, for the front end's rows; every item's version is set
  // through `stamp_item`, and `stamp_all_items` once items are added, removed or moved.
  ItemChanges changes;

  // The item of a handle through the index; none when not indexed or out of range.
  ItemRecord* item(ItemHandle handle);
  const ItemRecord* item(ItemHandle handle) const;
  // Gives `item`, one of `items`, the version `stamp`.
  void stamp_item(ItemRecord& item, std::uint64_t stamp);
  void stamp_all_items(std::uint64_t stamp) { changes.note_all(stamp); }
};

// The subscription engine's limits, as the front end starts the engine.
struct SubscriptionConfig {
  std::size_t message_log_limit = 10000;
  std::size_t sample_limit = 600;
  std::chrono::nanoseconds message_log_retention = std::chrono::seconds(60);
};

}  // namespace opc
