#include "actions/walk.hpp"

#include <memory>
#include <utility>

#include "model/time_budget.hpp"

namespace opc::ui {

std::optional<std::vector<CachedChild>> cached_children(const NodeTable& cache, const NodeId& node) {
  const AddressNode* entry = cache.find(node);
  if (entry == nullptr || !entry->browsed) return std::nullopt;
  std::vector<CachedChild> out;
  out.reserve(entry->children.size());
  for (const NodeId& child : entry->children) {
    const AddressNode* known = cache.find(child);
    // The standard namespace-0 part (the Server object, the type folders) is never descended into.
    const bool expandable = known != nullptr &&
                            (known->node_class == NodeClass::Object || known->node_class == NodeClass::View) &&
                            child.namespace_index != 0;
    out.push_back({child, expandable});
  }
  return out;
}

void walk_expand(AddressWalk& walk, const NodeId& node, std::uint64_t depth, const NodeTable& cache) {
  auto children = cached_children(cache, node);
  if (!children) return;
  const std::uint64_t d = depth + 1;
  for (CachedChild& child : *children) {
    if (!walk.seen.empty() && walk.seen.contains(child.node)) continue;
    if (walk.seen.size() >= walk.node_limit) {
      walk.truncated = true;
      walk.queue.clear();
      return;
    }
    walk.seen.insert(child.node);
    walk.deepest = std::max(walk.deepest, d);
    if (!child.expandable) continue;
    if (d < walk.depth_limit) {
      walk.queue.emplace_back(std::move(child.node), d);
    } else {
      walk.truncated = true;
    }
  }
}

std::vector<NodeId> distinct_item_nodes(const std::vector<SavedSubscription>& subscriptions) {
  std::vector<NodeId> out;
  std::unordered_set<NodeId, NodeIdHash> given;
  for (const SavedSubscription& s : subscriptions) {
    for (const SavedItem& item : s.items) {
      if (given.insert(item.node).second) out.push_back(item.node);
    }
  }
  return out;
}

std::vector<NodeId> details_nodes(const SessionDrive& drive) {
  std::vector<NodeId> out = drive.subscribed_nodes;
  std::unordered_set<NodeId, NodeIdHash> given(out.begin(), out.end());
  for (const NodeId& node : distinct_item_nodes(drive.saved)) {
    if (given.insert(node).second) out.push_back(node);
  }
  for (const NodeId& node : drive.tag_nodes) {
    if (given.insert(node).second) out.push_back(node);
  }
  for (const NodeId& node : drive.added_nodes) {
    if (given.insert(node).second) out.push_back(node);
  }
  return out;
}

namespace {

template <class T>
void add_shape(std::vector<std::size_t>& shape, const std::vector<T>& list) {
  shape.push_back(list.size());
  shape.push_back(reinterpret_cast<std::uintptr_t>(list.data()));
}

void add_ends(std::vector<std::size_t>& shape, const std::vector<NodeId>& nodes) {
  if (nodes.empty()) return;
  shape.push_back(NodeIdHash{}(nodes.front()));
  shape.push_back(NodeIdHash{}(nodes.back()));
}

// Lists the nodes of the lists in order from where the listing has come to; false when the
// time ran out first.
bool list_details_nodes(const SessionDrive& drive, TimeBudget budget) {
  SessionDrive::DetailsNodes& listed = drive.details_listed;
  auto add = [&](const NodeId& node) {
    if (listed.given.insert(listed.nodes, node)) listed.nodes.push_back(node);
  };
  // The subscriptions' nodes let go of, the saved subscriptions, the tags' nodes, the added ones.
  const std::size_t saved = drive.saved.size();
  const std::size_t lists = saved + 3;
  for (; listed.list < lists; ++listed.list, listed.at = 0) {
    const std::size_t l = listed.list;
    if (l == saved + 1 && listed.at == 0) listed.saved_end = listed.nodes.size();
    const std::size_t size = l == 0           ? drive.subscribed_nodes.size()
                             : l <= saved     ? drive.saved[l - 1].items.size()
                             : l == saved + 1 ? drive.tag_nodes.size()
                                              : drive.added_nodes.size();
    for (; listed.at < size; ++listed.at) {
      if (budget.spent(256)) return false;
      add(l == 0           ? drive.subscribed_nodes[listed.at]
          : l <= saved     ? drive.saved[l - 1].items[listed.at].node
          : l == saved + 1 ? drive.tag_nodes[listed.at]
                           : drive.added_nodes[listed.at]);
    }
  }
  return true;
}

}  // namespace

const std::vector<NodeId>* listed_details_nodes(const SessionDrive& drive) {
  SessionDrive::DetailsNodes& listed = drive.details_listed;
  // The nodes of the subscriptions let go of alone are the list as they are, each once.
  if (drive.saved.empty() && drive.tag_nodes.empty() && drive.added_nodes.empty()) {
    listed.done = true;
    return &drive.subscribed_nodes;
  }
  std::vector<std::size_t> shape;
  std::size_t count = drive.subscribed_nodes.size() + drive.tag_nodes.size() + drive.added_nodes.size();
  add_shape(shape, drive.subscribed_nodes);
  add_ends(shape, drive.subscribed_nodes);
  add_shape(shape, drive.saved);
  for (const SavedSubscription& s : drive.saved) {
    add_shape(shape, s.items);
    count += s.items.size();
    if (!s.items.empty()) {
      shape.push_back(NodeIdHash{}(s.items.front().node));
      shape.push_back(NodeIdHash{}(s.items.back().node));
    }
  }
  add_shape(shape, drive.tag_nodes);
  add_ends(shape, drive.tag_nodes);
  add_shape(shape, drive.added_nodes);
  add_ends(shape, drive.added_nodes);
  if (shape != listed.shape) {
    // The listing before is let go of on a worker: a plant-sized one is many blocks.
    if (!listed.nodes.empty() || !listed.given.empty())
      drive.let_go.push_back(std::make_shared<SessionDrive::DetailsNodes>(std::move(listed)));
    listed = SessionDrive::DetailsNodes{};
    listed.shape = std::move(shape);
    // Room for every node at once: a plant-sized listing never rehashes or copies what it has
    // listed (room never written to takes no memory).
    listed.given.reserve(count);
    listed.nodes.reserve(count);
    // A plant-sized list comes with its subscription, whose first rows and page are drawn in
    // the frame that sees it: its listing starts in the next frame, which has nothing else new.
    if (count >= SessionDrive::listed_whole_below) return nullptr;
  }
  if (!listed.done) {
    if (!list_details_nodes(drive, drive.work_left(count)))
      return nullptr;
    listed.done = true;
    // The listing is whole; a changed list is listed afresh.
    if (!listed.given.empty()) drive.let_go.push_back(std::make_shared<NodePlaces>(std::exchange(listed.given, {})));
  }
  return &listed.nodes;
}

}  // namespace opc::ui
