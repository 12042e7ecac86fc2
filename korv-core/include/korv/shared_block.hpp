#pragma once
// One immutable value shared by its copies through a count of its holders, one pointer wide (a
// shared_ptr takes two), for the values a plant-sized list holds per item and shares between
// items or their copies. Copies share the value; a block never changes once made. Safe to copy
// and drop on any thread.
#include <atomic>
#include <cstdint>
#include <utility>

namespace korv {

template <class T>
class SharedBlock {
 public:
  SharedBlock() = default;
  explicit SharedBlock(T value) : p_(new Block{{1}, std::move(value)}) {}
  SharedBlock(const SharedBlock& other) noexcept : p_(other.p_) {
    if (p_ != nullptr) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBlock(SharedBlock&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  SharedBlock& operator=(SharedBlock other) noexcept {
    swap(other);
    return *this;
  }
  ~SharedBlock() {
    if (p_ != nullptr && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }

  // The value; none for a block never made.
  const T* get() const noexcept { return p_ != nullptr ? &p_->value : nullptr; }
  // Whether both hold the one block (not merely equal values).
  bool same_as(const SharedBlock& other) const noexcept { return p_ == other.p_; }
  void swap(SharedBlock& other) noexcept { std::swap(p_, other.p_); }

 private:
  struct Block {
    std::atomic<std::uint32_t> refs;
    T value;
  };
  Block* p_ = nullptr;
};

}  // namespace korv
