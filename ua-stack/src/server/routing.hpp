#pragma once
// Hands a service's items to their owners: grouped by the first manager that owns each item's
// NodeId, in the managers' order, and the routed Browse that adds what other managers hold
// toward a node.
#include <functional>
#include <vector>

#include "ua/server/node_manager.hpp"

namespace ua::server {

class ServerCore;

struct RoutedItems {
  std::vector<std::pair<NodeManager*, std::vector<std::size_t>>> groups;
  std::vector<std::size_t> unowned;
};

// A manager that claims a node as a method it answers is passed over here: the node belongs to
// the next manager that owns it.
RoutedItems route_items(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of);
// Calls by their MethodId: first to a manager that claims the method, else to its first owner.
RoutedItems route_calls(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of);
// The manager that serves the node's attributes and references, or null.
NodeManager* node_owner(const std::vector<std::shared_ptr<NodeManager>>& managers, const NodeId& id);

// Every reference of each described node that passes its filters, unpaged and unmasked.
asio::awaitable<void> routed_browse(ServerCore& core, const RequestContext& ctx,
                                    std::span<const BrowseDescription> descriptions, std::vector<StatusCode>& statuses,
                                    std::vector<std::vector<ReferenceDescription>>& references);

}  // namespace ua::server
