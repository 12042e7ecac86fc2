/*
 * Keeps a hash set of places in a caller's node list, with open addressing and linear probing. The
 * nodes stay in that list, so insert and grow need the same list each time to hash and compare
 * them. The slot count is a power of two, which lets a mask replace the modulo, and at most half
 * the slots are taken, so a probe always ends at an empty one.
 */
#include "actions/node_places.hpp"

#include <algorithm>
#include <bit>
#include <new>

namespace opc::ui {

std::unique_ptr<std::uint32_t[], NodePlaces::Free> NodePlaces::zeroed(std::size_t count) {
  auto* slots = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
  if (slots == nullptr) throw std::bad_alloc();  // as the vector it stands for would
  return std::unique_ptr<std::uint32_t[], Free>(slots);
}

void NodePlaces::reserve(std::size_t count) {
  // Also empties the set. 100 nodes ask for 200 slots, rounded up to 256; a table already large
  // enough is cleared and reused.
  if (count * 2 > size_) {
    size_ = std::bit_ceil(std::max<std::size_t>(count * 2, 16));
    slots_ = zeroed(size_);
  } else {
    std::fill(slots_.get(), slots_.get() + size_, 0u);
  }
  held_ = 0;
}

void NodePlaces::grow(const std::vector<NodeId>& nodes, std::size_t count) {
  const std::size_t old_size = size_;
  std::unique_ptr<std::uint32_t[], Free> held = std::move(slots_);
  size_ = std::bit_ceil(std::max<std::size_t>(count * 2, 16));
  slots_ = zeroed(size_);
  const std::size_t mask = size_ - 1;
  for (std::size_t i = 0; i < old_size; ++i) {
    const std::uint32_t slot = held[i];
    if (slot == 0) continue;
    std::size_t at = NodeIdHash{}(nodes[slot - 1]) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool NodePlaces::insert(const std::vector<NodeId>& nodes, const NodeId& node) {
  if ((held_ + 1) * 2 > size_) grow(nodes, held_ + 1);
  const std::size_t mask = size_ - 1;
  std::size_t at = NodeIdHash{}(node) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    if (nodes[slots_[at] - 1] == node) return false;
  }
  slots_[at] = static_cast<std::uint32_t>(nodes.size() + 1);
  ++held_;
  return true;
}

}  // namespace opc::ui
