#pragma once
// Which nodes a list being made holds already, found by node through their places in the list:
// one block of slots for the whole set instead of a block of the heap for each node, so that
// listing and letting go of a plant-sized list costs a few large blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "opc/engine/node_table.hpp"

namespace opc::ui {

class NodePlaces {
 public:
  // Room for `count` nodes without growing.
  void reserve(std::size_t count);
  // Whether `node` is not in `nodes` yet (at a place this set was given); when not, it is taken
  // as the next place, and the caller appends it to `nodes` before the next call.
  bool insert(const std::vector<NodeId>& nodes, const NodeId& node);
  bool empty() const { return held_ == 0; }

 private:
  void grow(const std::vector<NodeId>& nodes, std::size_t count);

  std::vector<std::uint32_t> slots_;  // a place in the list plus one; 0 for none
  std::size_t held_ = 0;
};

}  // namespace opc::ui
