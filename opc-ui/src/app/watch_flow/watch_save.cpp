/*
 * Builds a watch list from a live data subscription, taking over its name, publishing interval and
 * rows. Rows whose node cannot be converted are left out, so the list may be shorter than the
 * subscription.
 */
#include "opc/ui/app/watch_flow/watch_save.hpp"

namespace opc::ui {

std::optional<WatchList> watch_list_of_subscription(const LiveConnection& connection, std::uint32_t subscription,
                                                    std::span<const std::string> namespaces) {
  const SubscriptionModel* sub = nullptr;
  for (const SubscriptionModel& s : connection.subscriptions) {
    // Event subscriptions are passed over even when the id matches.
    if (s.id == subscription && !s.events) sub = &s;
  }
  if (sub == nullptr) return std::nullopt;
  WatchList list;
  // In OPC UA, namespace 1 is the server's own application URI.
  if (namespaces.size() >= 2) list.application_uri = namespaces[1];
  list.subscription.name = sub->name;
  list.subscription.publishing_interval_ms = sub->publishing_ms;
  for (const SubscriptionRow& row : sub->rows) {
    auto node = watch_node_from_node_id(list, namespaces, row.node);
    if (!node) continue;
    WatchItem item;
    item.node = std::move(*node);
    if (!row.display_name.empty()) item.label = row.display_name;
    // A sampling interval of 0 is left unset in the item.
    if (row.requested_sampling_ms != 0) item.sampling_ms = row.requested_sampling_ms;
    list.items.push_back(std::move(item));
  }
  return list;
}

}  // namespace opc::ui
