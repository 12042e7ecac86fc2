#include "actions/node_places.hpp"

#include <algorithm>
#include <bit>

namespace opc::ui {

void NodePlaces::reserve(std::size_t count) {
  if (count * 2 > slots_.size()) slots_.assign(std::bit_ceil(std::max<std::size_t>(count * 2, 16)), 0);
  held_ = 0;
}

void NodePlaces::grow(const std::vector<NodeId>& nodes, std::size_t count) {
  std::vector<std::uint32_t> held = std::move(slots_);
  slots_.assign(std::bit_ceil(std::max<std::size_t>(count * 2, 16)), 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t slot : held) {
    if (slot == 0) continue;
    std::size_t at = NodeIdHash{}(nodes[slot - 1]) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool NodePlaces::insert(const std::vector<NodeId>& nodes, const NodeId& node) {
  if ((held_ + 1) * 2 > slots_.size()) grow(nodes, held_ + 1);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = NodeIdHash{}(node) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    if (nodes[slots_[at] - 1] == node) return false;
  }
  slots_[at] = static_cast<std::uint32_t>(nodes.size() + 1);
  ++held_;
  return true;
}

}  // namespace opc::ui
