#pragma once
// SharedNodeId, a NodeId that many records hold one copy of (the DataType the items of one type
// share): the node and its count in one allocation, one pointer a holder where a shared_ptr takes
// two. Reads like a shared_ptr<const NodeId>: `if (id)`, `*id`, `id->`, and two compare equal
// when they hold the very same copy (or none).
#include <atomic>
#include <cstdint>
#include <utility>

#include "opc/nodeid/node_id.hpp"

namespace opc {

class SharedNodeId {
 public:
  SharedNodeId() = default;  // none
  explicit SharedNodeId(NodeId node) : held_(new Held{std::move(node), {1}}) {}
  SharedNodeId(const SharedNodeId& other) noexcept : held_(other.held_) {
    if (held_ != nullptr) held_->count.fetch_add(1, std::memory_order_relaxed);
  }
  SharedNodeId& operator=(const SharedNodeId& other) noexcept {
    SharedNodeId copy(other);
    std::swap(held_, copy.held_);
    return *this;
  }
  SharedNodeId(SharedNodeId&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  SharedNodeId& operator=(SharedNodeId&& other) noexcept {
    SharedNodeId taken(std::move(other));
    std::swap(held_, taken.held_);
    return *this;
  }
  ~SharedNodeId() {
    if (held_ != nullptr && held_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
  }

  explicit operator bool() const { return held_ != nullptr; }
  // The node; only while there is one.
  const NodeId& operator*() const { return held_->node; }
  const NodeId* operator->() const { return &held_->node; }

  friend bool operator==(const SharedNodeId& a, const SharedNodeId& b) { return a.held_ == b.held_; }

 private:
  struct Held {
    NodeId node;
    std::atomic<std::uint32_t> count;
  };
  Held* held_ = nullptr;
};

static_assert(sizeof(SharedNodeId) == sizeof(void*), "a plant-sized list holds one an item");

}  // namespace opc
