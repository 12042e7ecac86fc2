#pragma once
// An immutable value a row holds, as std::optional<VariantValue> reads, one pointer wide: the
// rows of a plant-sized list without a value take no more, and copies of a row share the value.
// Assigning makes a new one. Safe to copy and drop on any thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "opc/codec/values.hpp"

namespace opc::ui {

class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(VariantValue value) : p_(new Block{{1}, std::move(value)}) {}
  SharedValue(const std::optional<VariantValue>& value) : p_(value ? new Block{{1}, *value} : nullptr) {}
  SharedValue(std::optional<VariantValue>&& value) : p_(value ? new Block{{1}, std::move(*value)} : nullptr) {}
  SharedValue(const SharedValue& other) noexcept : p_(other.p_) {
    if (p_ != nullptr) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedValue(SharedValue&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  SharedValue& operator=(SharedValue other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~SharedValue() {
    if (p_ != nullptr && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const VariantValue& operator*() const noexcept { return p_->value; }
  const VariantValue* operator->() const noexcept { return &p_->value; }
  const VariantValue& value() const noexcept { return p_->value; }
  void reset() noexcept { SharedValue().swap(*this); }
  void swap(SharedValue& other) noexcept { std::swap(p_, other.p_); }
  std::optional<VariantValue> as_optional() const { return p_ != nullptr ? std::optional(p_->value) : std::nullopt; }
  operator std::optional<VariantValue>() const { return as_optional(); }

  friend bool operator==(const SharedValue& a, const SharedValue& b) noexcept {
    return a.p_ == b.p_ || (a.has_value() && b.has_value() && *a == *b);
  }
  friend bool operator==(const SharedValue& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const SharedValue& a, const std::optional<VariantValue>& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const SharedValue& a, const VariantValue& b) noexcept { return a.has_value() && *a == b; }

 private:
  struct Block {
    std::atomic<std::uint32_t> refs;
    VariantValue value;
  };
  Block* p_ = nullptr;
};

}  // namespace opc::ui
