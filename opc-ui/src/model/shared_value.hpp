#pragma once
// An immutable value a row holds, as std::optional<VariantValue> reads, one pointer wide: the
// rows of a plant-sized list without a value take no more, and copies of a row share the value.
// A scalar equal to one made lately on the same thread (a number, a Boolean, a short text, to
// the bit) shares that one's block, so the many rows of a list that show one value hold it once.
// Assigning makes a new one. Safe to copy and drop on any thread.
#include <cstdint>
#include <optional>
#include <utility>

#include "opc/codec/values.hpp"
#include "korv/shared_block.hpp"

namespace opc::ui {

class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(VariantValue value) : block_(made(std::move(value))) {}
  SharedValue(const std::optional<VariantValue>& value) : block_(value ? made(*value) : Block()) {}
  SharedValue(std::optional<VariantValue>&& value) : block_(value ? made(std::move(*value)) : Block()) {}

  bool has_value() const noexcept { return block_.get() != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const VariantValue& operator*() const noexcept { return *block_.get(); }
  const VariantValue* operator->() const noexcept { return block_.get(); }
  const VariantValue& value() const noexcept { return *block_.get(); }
  void reset() noexcept { SharedValue().swap(*this); }
  void swap(SharedValue& other) noexcept { block_.swap(other.block_); }
  std::optional<VariantValue> as_optional() const { return has_value() ? std::optional(value()) : std::nullopt; }
  operator std::optional<VariantValue>() const { return as_optional(); }
  // Whether both hold the one shared block (not merely equal values).
  bool shares_with(const SharedValue& other) const noexcept { return block_.same_as(other.block_); }

  friend bool operator==(const SharedValue& a, const SharedValue& b) noexcept {
    return a.block_.same_as(b.block_) || (a.has_value() && b.has_value() && *a == *b);
  }
  friend bool operator==(const SharedValue& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const SharedValue& a, const std::optional<VariantValue>& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const SharedValue& a, const VariantValue& b) noexcept { return a.has_value() && *a == b; }

 private:
  using Block = korv::SharedBlock<VariantValue>;
  // The block of a value: the one made lately on this thread for the same scalar, else a new one.
  static Block made(VariantValue value);
  Block block_;
};

}  // namespace opc::ui
