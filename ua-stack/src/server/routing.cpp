/*
 * Splits a batch of items among the node managers by index, so that results can go back to the
 * caller's vectors in the original order. Plain items are matched by ownership, while calls first
 * look for a manager that claims the method; both feed the same grouping step. Browse builds on
 * the ownership grouping: the owner answers first, then the other managers add the references they
 * hold toward the node.
 */
#include "server/routing.hpp"

#include "server/server_core.hpp"
#include "ua/server/memory_node_manager.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

// manager_of returns managers.size() for an item without an owner. With two managers and the
// results 1, 2, 1 for items 0 to 2, groups holds managers[1] with {0, 2} and unowned holds {1}; a
// manager without items gets no group.
RoutedItems group(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                  const std::function<std::size_t(std::size_t)>& manager_of) {
  RoutedItems out;
  std::vector<std::vector<std::size_t>> per(managers.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t m = manager_of(i);
    if (m < managers.size()) per[m].push_back(i);
    else out.unowned.push_back(i);
  }
  for (std::size_t m = 0; m < managers.size(); ++m)
    if (!per[m].empty()) out.groups.emplace_back(managers[m].get(), std::move(per[m]));
  return out;
}

std::size_t owner_index(const std::vector<std::shared_ptr<NodeManager>>& managers, const NodeId& id) {
  for (std::size_t m = 0; m < managers.size(); ++m)
    if (!managers[m]->claims_method(id) && managers[m]->owns_node(id)) return m;
  return managers.size();
}

}  // namespace

NodeManager* node_owner(const std::vector<std::shared_ptr<NodeManager>>& managers, const NodeId& id) {
  const auto m = owner_index(managers, id);
  return m < managers.size() ? managers[m].get() : nullptr;
}

RoutedItems route_items(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of) {
  return group(managers, count, [&](std::size_t i) { return owner_index(managers, id_of(i)); });
}

RoutedItems route_calls(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of) {
  return group(managers, count, [&](std::size_t i) {
    const NodeId& id = id_of(i);
    // Claims are checked across the whole list before ownership, so a later manager that claims
    // the method wins over an earlier one that owns the node.
    for (std::size_t m = 0; m < managers.size(); ++m)
      if (managers[m]->claims_method(id)) return m;
    return owner_index(managers, id);
  });
}

asio::awaitable<void> routed_browse(ServerCore& core, const RequestContext& ctx,
                                    std::span<const BrowseDescription> descriptions, std::vector<StatusCode>& statuses,
                                    std::vector<std::vector<ReferenceDescription>>& references) {
  // Items without an owner keep this status, since the loop below visits only the groups. Both
  // vectors get their full size here because the BrowseItems point into them, and a later resize
  // could leave those pointers dangling.
  statuses.assign(descriptions.size(), status::BadNodeIdUnknown);
  references.assign(descriptions.size(), {});
  auto routed = route_items(core.managers, descriptions.size(),
                            [&](std::size_t i) -> const NodeId& { return descriptions[i].node_id; });
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<BrowseItem> items;
    for (auto i : indexes) items.push_back({&descriptions[i], &statuses[i], &references[i]});
    co_await manager->browse(ctx, items);
    // What the other managers hold toward these nodes.
    for (auto i : indexes) {
      if (statuses[i] != status::Good) continue;
      for (const auto& other : core.managers) {
        if (other.get() == manager) continue;
        for (auto& r : other->references_toward(descriptions[i].node_id))
          if (browse_accepts(descriptions[i], r.reference_type_id, r.is_forward, r.node_class, *core.types))
            references[i].push_back(std::move(r));
      }
    }
  }
}

}  // namespace ua::server
