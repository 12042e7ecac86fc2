#pragma once
// What a service call reaches of the calling session's subscriptions: each subscription by id
// with its monitored items in creation order, and the offer of an event to one item.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ua/types/node_id.hpp"

namespace ua::server {

class EventRecord;
class SubscriptionService;

struct MonitoredItemRecord {
  std::uint32_t id = 0;
  std::uint32_t attribute_id = 0;
};

// The subscription record of one session. It is read on the server's thread, during the
// session's own service calls (a Call's handler); hold `lock()` while a sequence of reads and
// offers must see the same subscriptions. A subscription transferred to another session leaves
// this record with it.
class SessionSubscriptions {
 public:
  SessionSubscriptions(std::weak_ptr<SubscriptionService> service, NodeId session_id);

  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
  const NodeId& session_id() const { return session_id_; }
  // The ids of the session's subscriptions, ascending.
  std::vector<std::uint32_t> subscription_ids() const;
  // The monitored items of one of the session's subscriptions, in creation order; none when the
  // session holds no subscription of that id.
  std::optional<std::vector<MonitoredItemRecord>> monitored_items(std::uint32_t subscription_id) const;
  // Offers an event to one event item of the session's subscription: the item evaluates its
  // where clause against the event with the server's type tree and queues the selected fields.
  // False when there is no such item (or it watches another attribute than EventNotifier).
  bool offer_event(std::uint32_t subscription_id, std::uint32_t item_id, const EventRecord& event) const;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<SubscriptionService> service_;
  NodeId session_id_;
};

}  // namespace ua::server
