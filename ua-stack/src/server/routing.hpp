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

RoutedItems route_items(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of);

// Every reference of each described node that passes its filters, unpaged and unmasked.
asio::awaitable<void> routed_browse(ServerCore& core, const RequestContext& ctx,
                                    std::span<const BrowseDescription> descriptions, std::vector<StatusCode>& statuses,
                                    std::vector<std::vector<ReferenceDescription>>& references);

}  // namespace ua::server
