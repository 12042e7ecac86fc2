#include "flows/watch_flow/watch_save.hpp"

#include "opc/nodeid/namespace_table.hpp"

namespace opc::ui {
namespace {

// The node as the saved file names it: namespace 0 as it stands, any other namespace by its URI
// written out ("nsu=urn:plant;s=Tank.Level"), so each item reads alone against any server. None
// for a namespace the table lacks. (Files that name a namespace through an alias still read.)
std::optional<WatchNode> saved_node(NamespaceTable namespaces, const NodeId& node) {
  if (node.namespace_index == 0) return WatchNode{WatchNode::Standard{node.identifier}};
  auto expanded = to_nsu_form(namespaces, node);
  if (!expanded || !expanded->namespace_uri) return std::nullopt;
  return WatchNode{WatchNode::Uri{*expanded->namespace_uri, node.identifier}};
}

}  // namespace

std::optional<WatchList> watch_list_of_subscription(const LiveConnection& connection, std::uint32_t subscription,
                                                    std::span<const std::string> namespaces) {
  const SubscriptionModel* sub = nullptr;
  for (const SubscriptionModel& s : connection.subscriptions) {
    if (s.id == subscription && !s.events) sub = &s;
  }
  if (sub == nullptr) return std::nullopt;
  WatchList list;
  if (namespaces.size() >= 2) list.application_uri = namespaces[1];
  list.subscription.name = sub->name;
  list.subscription.publishing_interval_ms = sub->publishing_ms;
  for (const SubscriptionRow& row : sub->rows) {
    auto node = saved_node(namespaces, row.node);
    if (!node) continue;
    WatchItem item;
    item.node = std::move(*node);
    if (!row.display_name.empty()) item.label = row.display_name;
    if (row.requested_sampling_ms != 0) item.sampling_ms = row.requested_sampling_ms;
    list.items.push_back(std::move(item));
  }
  return list;
}

}  // namespace opc::ui
