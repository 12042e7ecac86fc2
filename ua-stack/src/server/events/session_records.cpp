/*
 * Gives one session a view of its own subscriptions and a way to hand an event to a single
 * monitored item. The calls lock a weak reference to the service, and those that take a
 * subscription id also check that it belongs to the session. A service that is gone, an unknown id
 * and another session's subscription therefore look the same to the caller.
 */
#include "ua/server/session_records.hpp"

#include "server/subscriptions/service.hpp"

namespace ua::server {

namespace {
constexpr std::uint32_t event_notifier_attribute = 12;
}

SessionSubscriptions::SessionSubscriptions(std::weak_ptr<SubscriptionService> service, NodeId session_id)
    : service_(std::move(service)), session_id_(std::move(session_id)) {}

std::vector<std::uint32_t> SessionSubscriptions::subscription_ids() const {
  auto service = service_.lock();
  return service ? service->subscription_ids_of(session_id_) : std::vector<std::uint32_t>{};
}

std::optional<std::vector<MonitoredItemRecord>> SessionSubscriptions::monitored_items(std::uint32_t subscription_id) const {
  auto service = service_.lock();
  auto* s = service ? service->find(subscription_id) : nullptr;
  if (!s || s->session_id != session_id_) return std::nullopt;
  std::vector<MonitoredItemRecord> out;
  for (const auto& [id, item] : s->items) out.push_back({id, item->attribute_id});
  return out;
}

bool SessionSubscriptions::offer_event(std::uint32_t subscription_id, std::uint32_t item_id,
                                       const EventRecord& event) const {
  auto service = service_.lock();
  auto* s = service ? service->find(subscription_id) : nullptr;
  if (!s || s->session_id != session_id_) return false;
  auto it = s->items.find(item_id);
  // Items on other attributes take no events and are refused like an unknown item.
  if (it == s->items.end() || it->second->attribute_id != event_notifier_attribute) return false;
  service->offer_event_to(*it->second, event);
  // True says that the item was found and handed the event, not that its filter let the event
  // through.
  return true;
}

}  // namespace ua::server
