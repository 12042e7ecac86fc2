#include "server/subscriptions/node_index.hpp"

#include <utility>

#include "server/subscriptions/subscription.hpp"

namespace ua::server {

std::size_t NodeIndex::home(const MonitoredItem& item) const { return item.node.hash() & (slots_.size() - 1); }

std::size_t NodeIndex::slot_of(const NodeId& node, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i] && !slots_[i]->node.matches(node)) i = (i + 1) & mask;
  return i;
}

void NodeIndex::insert(MonitoredItem& item, const NodeId& node) {
  // At most three quarters of the slots are taken, so a probe always ends.
  if ((nodes_ + 1) * 4 > slots_.size() * 3) grow();
  const std::size_t i = slot_of(node, NodeKey::hash_of(node));
  // The items of a node share the bytes of its key.
  item.node = slots_[i] ? slots_[i]->node.share() : NodeKey(node);
  item.prev_on_node = nullptr;
  item.next_on_node = slots_[i];
  if (slots_[i]) slots_[i]->prev_on_node = &item;
  else ++nodes_;
  slots_[i] = &item;
}

void NodeIndex::erase(MonitoredItem& item) {
  if (item.node.empty()) return;
  MonitoredItem* next = std::exchange(item.next_on_node, nullptr);
  MonitoredItem* prev = std::exchange(item.prev_on_node, nullptr);
  if (next) next->prev_on_node = prev;
  if (prev) {
    prev->next_on_node = next;
    item.node = NodeKey();
    return;
  }
  // The first of its node: the next one takes the slot, or the slot empties and the items
  // probed past it move back so that every probe still finds them.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(item);
  while (slots_[i] != &item) i = (i + 1) & mask;
  item.node = NodeKey();
  if (next) {
    slots_[i] = next;
    return;
  }
  --nodes_;
  for (std::size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
    const std::size_t k = home(*slots_[j]);
    // The entry at j may move to the gap at i unless its home lies cyclically in (i, j].
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = nullptr;
}

MonitoredItem* NodeIndex::first(const NodeId& node) const {
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(node, NodeKey::hash_of(node))];
}

void NodeIndex::grow() {
  std::vector<MonitoredItem*> old(slots_.empty() ? 16 : slots_.size() * 2, nullptr);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (MonitoredItem* head : old) {
    if (!head) continue;
    std::size_t i = home(*head);
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = head;
  }
}

}  // namespace ua::server
