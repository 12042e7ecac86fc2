#pragma once
// An item's chart samples, oldest first, at most a limit of them: a ring over one allocation,
// made with the first sample and grown towards the limit, so an item that never gets a number
// holds nothing and one that got a single number holds one. A subscription's items share one
// budget of samples, so a plant-sized list keeps a few each where a small one keeps the chart's
// whole span.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

class SampleRing {
 public:
  // Appends `sample`, dropping the oldest ones past `limit` (at least one is kept).
  void push(Sample sample, std::size_t limit) {
    limit = std::max<std::size_t>(1, limit);
    if (buf_.size() > limit || (head_ != 0 && buf_.size() < limit)) straighten(limit);
    if (buf_.size() < limit) {
      if (buf_.size() == buf_.capacity()) buf_.reserve(std::min(limit, std::max<std::size_t>(1, buf_.size() * 2)));
      buf_.push_back(sample);
      return;
    }
    buf_[head_] = sample;
    head_ = (head_ + 1) % buf_.size();
  }

  std::size_t size() const { return buf_.size(); }
  bool empty() const { return buf_.empty(); }
  // The i-th sample from the oldest.
  const Sample& operator[](std::size_t i) const { return buf_[(head_ + i) % buf_.size()]; }
  const Sample& front() const { return (*this)[0]; }
  const Sample& back() const { return (*this)[buf_.size() - 1]; }
  std::vector<Sample> in_order() const {
    std::vector<Sample> out;
    out.reserve(buf_.size());
    out.insert(out.end(), buf_.begin() + static_cast<std::ptrdiff_t>(head_), buf_.end());
    out.insert(out.end(), buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
    return out;
  }

 private:
  std::vector<Sample> buf_;
  std::size_t head_ = 0;  // the oldest sample once the ring is full

  // Oldest first from index 0, the newest `keep` at most.
  void straighten(std::size_t keep) {
    std::vector<Sample> ordered = in_order();
    if (ordered.size() > keep) ordered.erase(ordered.begin(), ordered.end() - static_cast<std::ptrdiff_t>(keep));
    buf_ = std::move(ordered);
    head_ = 0;
  }
};

}  // namespace opc
