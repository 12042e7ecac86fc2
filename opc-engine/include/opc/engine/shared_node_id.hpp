#pragma once
// SharedNodeId, a NodeId that many records hold one copy of (the DataType the items of one type
// share): the node and its count in one block, one pointer a holder where a shared_ptr takes
// two. Reads like a shared_ptr<const NodeId>: `if (id)`, `*id`, `id->`, and two compare equal
// when they hold the very same copy (or none).
#include <utility>

#include "korv/shared_block.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

class SharedNodeId {
 public:
  SharedNodeId() = default;  // none
  explicit SharedNodeId(NodeId node) : block_(std::move(node)) {}

  explicit operator bool() const { return block_.get() != nullptr; }
  // The node; only while there is one.
  const NodeId& operator*() const { return *block_.get(); }
  const NodeId* operator->() const { return block_.get(); }

  friend bool operator==(const SharedNodeId& a, const SharedNodeId& b) { return a.block_.same_as(b.block_); }

 private:
  korv::SharedBlock<NodeId> block_;
};

static_assert(sizeof(SharedNodeId) == sizeof(void*), "a plant-sized list holds one an item");

}  // namespace opc
