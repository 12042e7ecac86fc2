#pragma once
// NodeIndex, the monitored items by the node they watch: an open-addressed table with one slot
// for each watched node, holding the first of the items that watch it; the items of one node
// are linked through their own fields and share the bytes of the node's id. So an item costs its
// share of a slot and of those bytes, and nothing is allocated for it alone.
#include <cstddef>
#include <vector>

#include "ua/types/node_id.hpp"

namespace ua::server {

struct MonitoredItem;

class NodeIndex {
 public:
  // Files `item`, not yet filed, under `node`: its key is made from `node`.
  void insert(MonitoredItem& item, const NodeId& node);
  // Takes a filed item out; its key becomes empty. Nothing for an item not filed.
  void erase(MonitoredItem& item);
  // The first item watching `node`, or null; the others follow through `next_on_node`.
  MonitoredItem* first(const NodeId& node) const;
  std::size_t node_count() const { return nodes_; }

 private:
  std::size_t home(const MonitoredItem& item) const;
  // The slot of the node `node`, or of the empty slot where it would go.
  std::size_t slot_of(const NodeId& node, std::size_t hash) const;
  void grow();

  std::vector<MonitoredItem*> slots_;  // a power of two of them, or none
  std::size_t nodes_ = 0;
};

}  // namespace ua::server
