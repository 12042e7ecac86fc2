/*
 * Brings an event to the monitored items that watch its source, first moving the work to the
 * service's executor when the caller is on another thread. Event items on the emitting node and on
 * the Server object are offered the event; an item's where clause then decides, and the fields its
 * filter selects are queued in the item. A session can also have an event offered to the event
 * items of one of its own subscriptions.
 */
#include <asio/post.hpp>

#include "server/events/event_filter.hpp"
#include "server/subscriptions/service.hpp"

namespace ua::server {

namespace {
const NodeId server_object = NodeId::numeric(2253);
constexpr std::uint32_t event_notifier_attribute = 12;
}  // namespace

void SubscriptionService::notify_event(const NodeId& emitting, std::shared_ptr<const EventRecord> event) {
  if (stopped_ || !event) return;
  if (on_server_thread()) {
    deliver_event(emitting, *event);
    return;
  }
  // A weak reference lets the service be destroyed while the event waits in the executor; the
  // posted call then does nothing. stopped_ is tested again because the service may stop between
  // the post and the run.
  std::weak_ptr<SubscriptionService> weak = weak_from_this();
  asio::post(executor_, [weak, emitting, event = std::move(event)] {
    if (auto self = weak.lock(); self && !self->stopped_) self->deliver_event(emitting, *event);
  });
}

void SubscriptionService::offer(MonitoredItem& item, const EventRecord& event) {
  const EventPart* part = item.event();
  if (!part || item.mode == MonitoringMode::Disabled || !types_) return;
  if (!where_passes(part->filter.where_clause, event, *types_)) return;
  item.enqueue_event(select_fields(part->filter, event));
}

void SubscriptionService::deliver_event(const NodeId& emitting, const EventRecord& event) {
  auto deliver_to = [&](const NodeId& node) {
    // An offer only queues the event's fields: the index stays as it is.
    for (auto* item = watched_.first(node); item; item = item->next_on_node)
      if (item->attribute_id == event_notifier_attribute) offer(*item, event);
  };
  deliver_to(emitting);
  // Without this test an event emitted by the Server object itself would be queued twice in the
  // same item.
  if (emitting != server_object) deliver_to(server_object);
}

std::vector<std::uint32_t> SubscriptionService::subscription_ids_of(const NodeId& session_id) const {
  std::vector<std::uint32_t> out;
  for (const auto& [id, s] : subscriptions_)
    if (s->session_id == session_id) out.push_back(id);
  return out;
}

bool SubscriptionService::offer_to_subscription(const NodeId& session_id, std::uint32_t subscription_id,
                                                const EventRecord& event) {
  auto* s = find(subscription_id);
  // An unknown id and another session's subscription give the same false.
  if (!s || s->session_id != session_id) return false;
  for (auto& [id, item] : s->items)
    if (item->attribute_id == event_notifier_attribute) offer(*item, event);
  return true;
}

}  // namespace ua::server
