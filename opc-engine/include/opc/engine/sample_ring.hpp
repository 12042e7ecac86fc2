#pragma once
// An item's chart samples, oldest first, at most a limit of them: a ring over one allocation,
// made with the first sample and grown towards the limit, so an item that never gets a number
// holds nothing and one that got a single number holds one. A subscription's items share one
// budget of samples, so a plant-sized list keeps a few each where a small one keeps the chart's
// whole span.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace opc {

// One point of an item's chart: milliseconds since 1970 and the value.
struct Sample {
  std::int64_t time_ms = 0;
  double value = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The samples a subscription's items keep together, and the fewest an item keeps.
inline constexpr std::size_t subscription_sample_budget = 600'000;
inline constexpr std::size_t item_sample_floor = 4;

// The samples an item keeps: its own limit, shared out when the subscription holds so many
// items that the budget would be passed.
inline std::size_t item_sample_limit(std::size_t own_limit, std::size_t items) {
  const std::size_t share = items == 0 ? own_limit : subscription_sample_budget / items;
  return std::max<std::size_t>(1, std::min(own_limit, std::max(item_sample_floor, share)));
}

// The ring is one allocation, its counts ahead of the samples, and the record holds only its
// address: an item that never got a number holds one null pointer.
class SampleRing {
 public:
  SampleRing() = default;
  SampleRing(const SampleRing& other) {
    if (other.block_ != nullptr) {
      block_ = make(other.block_->size);
      copy_counts(*other.block_);
    }
  }
  SampleRing& operator=(const SampleRing& other) {
    if (this != &other) {
      SampleRing copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  SampleRing(SampleRing&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SampleRing& operator=(SampleRing&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~SampleRing() { release(); }

  // Appends `sample`, dropping the oldest ones past `limit` (at least one is kept).
  void push(Sample sample, std::size_t limit) {
    limit = std::max<std::size_t>(1, limit);
    const std::size_t count = size();
    if (count > limit || (block_ != nullptr && block_->head != 0 && count < limit)) straighten(limit);
    if (size() < limit) {
      if (block_ == nullptr || block_->size == block_->capacity) grow(std::min(limit, std::max<std::size_t>(1, size() * 2)));
      data()[block_->size++] = sample;
      return;
    }
    data()[block_->head] = sample;
    block_->head = (block_->head + 1) % block_->size;
  }

  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const { return size() == 0; }
  // The i-th sample from the oldest.
  const Sample& operator[](std::size_t i) const { return data()[(block_->head + i) % block_->size]; }
  const Sample& front() const { return (*this)[0]; }
  const Sample& back() const { return (*this)[size() - 1]; }
  std::vector<Sample> in_order() const {
    std::vector<Sample> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  // The counts, then `capacity` samples.
  struct alignas(Sample) Block {
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t head = 0;  // the oldest sample once the ring is full
  };
  static_assert(sizeof(Block) % alignof(Sample) == 0);
  Block* block_ = nullptr;

  static Block* make(std::size_t capacity) {
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Sample));
    Block* block = new (raw) Block{};
    block->capacity = static_cast<std::uint32_t>(capacity);
    return block;
  }
  Sample* data() const { return reinterpret_cast<Sample*>(block_ + 1); }
  void release() {
    if (block_ != nullptr) ::operator delete(block_);
    block_ = nullptr;
  }
  // The samples and counts of `from`, into a block with room for its samples.
  void copy_counts(const Block& from) {
    block_->size = from.size;
    block_->head = from.head;
    std::copy_n(reinterpret_cast<const Sample*>(&from + 1), from.size, data());
  }
  // Room for `capacity` samples, in the same order.
  void grow(std::size_t capacity) {
    Block* before = block_;
    block_ = make(capacity);
    if (before != nullptr) {
      copy_counts(*before);
      ::operator delete(before);
    }
  }
  // Oldest first from index 0, the newest `keep` at most, in a block of their number.
  void straighten(std::size_t keep) {
    const std::size_t count = size();
    const std::size_t kept = std::min(count, keep);
    Block* ordered = make(kept);
    ordered->size = static_cast<std::uint32_t>(kept);
    Sample* to = reinterpret_cast<Sample*>(ordered + 1);
    for (std::size_t i = count - kept; i < count; ++i) *to++ = (*this)[i];
    release();
    block_ = ordered;
  }
};

static_assert(sizeof(SampleRing) == sizeof(void*), "a plant-sized list holds one an item");

}  // namespace opc
