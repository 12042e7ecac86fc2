#include "server/routing.hpp"

#include "server/server_core.hpp"
#include "ua/server/memory_node_manager.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

RoutedItems route_items(const std::vector<std::shared_ptr<NodeManager>>& managers, std::size_t count,
                        const std::function<const NodeId&(std::size_t)>& id_of) {
  RoutedItems out;
  std::vector<std::vector<std::size_t>> per(managers.size());
  for (std::size_t i = 0; i < count; ++i) {
    bool found = false;
    for (std::size_t m = 0; m < managers.size() && !found; ++m)
      if (managers[m]->owns_node(id_of(i))) {
        per[m].push_back(i);
        found = true;
      }
    if (!found) out.unowned.push_back(i);
  }
  for (std::size_t m = 0; m < managers.size(); ++m)
    if (!per[m].empty()) out.groups.emplace_back(managers[m].get(), std::move(per[m]));
  return out;
}

asio::awaitable<void> routed_browse(ServerCore& core, const RequestContext& ctx,
                                    std::span<const BrowseDescription> descriptions, std::vector<StatusCode>& statuses,
                                    std::vector<std::vector<ReferenceDescription>>& references) {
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
