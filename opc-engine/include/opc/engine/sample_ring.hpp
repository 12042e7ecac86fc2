#pragma once
// An item's chart samples, oldest first, at most a limit of them: the first one held in the ring
// itself, then a ring over one allocation (8 bytes of counts ahead of the samples), grown towards
// the limit, so an item that never gets a number holds nothing and one that got a single number
// allocates nothing. A subscription's items
// share one budget of samples, so a plant-sized list keeps a few each where a small one keeps the
// chart's whole span.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// The ring is two words. While it holds one sample they are that sample; otherwise the first is
// a time no sample is held in place with and the second the address of the block (the counts
// ahead of the samples), or null while there are none. A sample at that very time goes to a
// block, so every sample is kept as it came.
class SampleRing {
 public:
  // The most samples a ring keeps, whatever the limit it is given.
  static constexpr std::size_t max_samples = (std::size_t{1} << 21) - 1;

  SampleRing() = default;
  SampleRing(const SampleRing& other) : time_(other.time_), bits_(other.bits_) {
    if (const Block* from = other.block()) {
      Block* to = make(from->size);
      copy_counts(*from, *to);
      bits_ = word_of(to);
    }
  }
  SampleRing& operator=(const SampleRing& other) {
    if (this != &other) {
      SampleRing copy(other);
      swap(copy);
    }
    return *this;
  }
  SampleRing(SampleRing&& other) noexcept
      : time_(std::exchange(other.time_, in_block)), bits_(std::exchange(other.bits_, 0)) {}
  SampleRing& operator=(SampleRing&& other) noexcept {
    if (this != &other) {
      release();
      time_ = std::exchange(other.time_, in_block);
      bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
  }
  ~SampleRing() { release(); }

  // Appends `sample`, dropping the oldest ones past `limit` (at least one is kept, at most
  // `max_samples`).
  void push(Sample sample, std::size_t limit) {
    limit = std::clamp<std::size_t>(limit, 1, max_samples);
    if (block() == nullptr) {
      if (sample.time_ms != in_block && (!in_place() || limit == 1)) {
        time_ = sample.time_ms;
        bits_ = std::bit_cast<std::uint64_t>(sample.value);
        return;
      }
      // The one in place, if any, moves to a block with room for the next.
      const bool keep_first = in_place() && limit > 1;
      Block* to = make(keep_first ? 2 : 1);
      if (keep_first) {
        samples_of(*to)[0] = one();
        to->size = 1;
      }
      time_ = in_block;
      bits_ = word_of(to);
    }
    const std::size_t count = size();
    Block* b = block();
    if (count > limit || (b->head != 0 && count < limit)) straighten(limit);
    b = block();
    if (b->size < limit) {
      if (b->size == b->capacity) grow(std::min(limit, std::max<std::size_t>(1, std::size_t{b->size} * 2)));
      b = block();
      samples_of(*b)[b->size++] = sample;
      return;
    }
    samples_of(*b)[b->head] = sample;
    b->head = (b->head + 1) % b->size;
  }

  std::size_t size() const {
    if (in_place()) return 1;
    const Block* b = block();
    return b == nullptr ? 0 : b->size;
  }
  bool empty() const { return size() == 0; }
  // The i-th sample from the oldest.
  Sample operator[](std::size_t i) const {
    if (in_place()) return one();
    const Block* b = block();
    return samples_of(*b)[(b->head + i) % b->size];
  }
  Sample front() const { return (*this)[0]; }
  Sample back() const { return (*this)[size() - 1]; }
  std::vector<Sample> in_order() const {
    std::vector<Sample> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }
  // Whether the one sample is held in the ring itself (no allocation): for the tests of the
  // compact form.
  bool in_place() const { return time_ != in_block; }

 private:
  // The counts in one word, then `capacity` samples.
  struct alignas(Sample) Block {
    std::uint64_t size : 21 = 0;
    std::uint64_t capacity : 21 = 0;
    std::uint64_t head : 21 = 0;  // the oldest sample once the ring is full
  };
  static_assert(sizeof(Block) == sizeof(std::uint64_t) && sizeof(Block) % alignof(Sample) == 0);
  static constexpr std::int64_t in_block = std::numeric_limits<std::int64_t>::min();

  std::int64_t time_ = in_block;  // the sample's time while one is held in place
  std::uint64_t bits_ = 0;        // its value's bits, else the block's address

  static std::uint64_t word_of(Block* block) { return reinterpret_cast<std::uintptr_t>(block); }
  static Sample* samples_of(Block& block) { return reinterpret_cast<Sample*>(&block + 1); }
  static const Sample* samples_of(const Block& block) { return reinterpret_cast<const Sample*>(&block + 1); }
  Block* block() const { return in_place() ? nullptr : reinterpret_cast<Block*>(static_cast<std::uintptr_t>(bits_)); }
  Sample one() const { return {time_, std::bit_cast<double>(bits_)}; }
  void swap(SampleRing& other) noexcept {
    std::swap(time_, other.time_);
    std::swap(bits_, other.bits_);
  }

  static Block* make(std::size_t capacity) {
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Sample));
    Block* block = new (raw) Block{};
    block->capacity = capacity;
    return block;
  }
  void release() {
    if (Block* b = block()) ::operator delete(b);
    time_ = in_block;
    bits_ = 0;
  }
  // The samples and counts of `from`, into a block with room for its samples.
  static void copy_counts(const Block& from, Block& to) {
    to.size = from.size;
    to.head = from.head;
    std::copy_n(samples_of(from), from.size, samples_of(to));
  }
  // Room for `capacity` samples, in the same order.
  void grow(std::size_t capacity) {
    Block* before = block();
    Block* after = make(capacity);
    copy_counts(*before, *after);
    ::operator delete(before);
    bits_ = word_of(after);
  }
  // Oldest first from index 0, the newest `keep` at most, in a block of their number.
  void straighten(std::size_t keep) {
    const std::size_t count = size();
    const std::size_t kept = std::min(count, keep);
    Block* ordered = make(kept);
    ordered->size = kept;
    Sample* to = samples_of(*ordered);
    for (std::size_t i = count - kept; i < count; ++i) *to++ = (*this)[i];
    release();
    bits_ = word_of(ordered);
  }
};

static_assert(sizeof(SampleRing) == sizeof(Sample), "a plant-sized list holds one an item: a sample's bytes");

}  // namespace opc
