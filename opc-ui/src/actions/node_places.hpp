#pragma once
// Which nodes a list being made holds already, found by node through their places in the list:
// one block of slots for the whole set instead of a block of the heap for each node, so that
// listing and letting go of a plant-sized list costs a few large blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "opc/engine/node_table.hpp"

namespace opc::ui {

class NodePlaces {
 public:
  NodePlaces() = default;
  // The one moved from is left empty.
  NodePlaces(NodePlaces&& other) noexcept
      : slots_(std::move(other.slots_)), size_(std::exchange(other.size_, 0)), held_(std::exchange(other.held_, 0)) {}
  NodePlaces& operator=(NodePlaces&& other) noexcept {
    slots_ = std::move(other.slots_);
    size_ = std::exchange(other.size_, 0);
    held_ = std::exchange(other.held_, 0);
    return *this;
  }

  // Room for `count` nodes without growing.
  void reserve(std::size_t count);
  // Whether `node` is not in `nodes` yet (at a place this set was given); when not, it is taken
  // as the next place, and the caller appends it to `nodes` before the next call.
  bool insert(const std::vector<NodeId>& nodes, const NodeId& node);
  bool empty() const { return held_ == 0; }

 private:
  struct Free {
    void operator()(std::uint32_t* slots) const { std::free(slots); }
  };
  // Zeroed by the system as they are first written to: a plant-sized set costs its frame
  // nothing to make.
  static std::unique_ptr<std::uint32_t[], Free> zeroed(std::size_t count);
  void grow(const std::vector<NodeId>& nodes, std::size_t count);

  std::unique_ptr<std::uint32_t[], Free> slots_;  // a place in the list plus one; 0 for none
  std::size_t size_ = 0;
  std::size_t held_ = 0;
};

}  // namespace opc::ui
