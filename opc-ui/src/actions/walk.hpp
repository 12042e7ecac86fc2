#pragma once
// One breadth-first step of a walk over the engine's browsed address space, and the distinct
// monitored nodes of a connection's saved subscriptions.
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "opc/engine/node_table.hpp"
#include "actions/session_drive.hpp"

namespace opc::ui {

struct CachedChild {
  NodeId node;
  bool expandable = false;  // an Object or View outside namespace 0 that the cache knows
};

// None while the node is not in the cache or has not been browsed; else its children in
// browse order.
std::optional<std::vector<CachedChild>> cached_children(const NodeTable& cache, const NodeId& node);

// Adds the node's unseen children to the walk at depth + 1; nothing while its children are not
// known. A limit reached sets `truncated`.
void walk_expand(AddressWalk& walk, const NodeId& node, std::uint64_t depth, const NodeTable& cache);

// Every item's node once, at its first place, in subscription then item order.
std::vector<NodeId> distinct_item_nodes(const std::vector<SavedSubscription>& subscriptions);

// The nodes the details pass covers: the nodes of the subscriptions whose saved copy was let go
// of and the saved subscriptions' nodes, then the Project tags nodes and the nodes added to
// subscriptions by hand, each once.
std::vector<NodeId> details_nodes(const SessionDrive& drive);
// The same, listed again only when a list's size, storage or ends changed. A large list is
// listed from the call after the one that found it changed, for at most the drive's
// `listing_time` a call: none until the listing is whole.
const std::vector<NodeId>* listed_details_nodes(const SessionDrive& drive);

}  // namespace opc::ui
