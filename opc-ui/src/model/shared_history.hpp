#pragma once
// An item's value history as charts draw it, one pointer wide: milliseconds since 1970 and the
// value, oldest first, read as a const std::vector<Sample>. Most rows of a plant-sized list are
// on no chart and hold none: that takes no memory beyond the pointer, tests false and reads as
// no samples. Copies share the samples; assigning makes new ones. Safe to copy and drop on any
// thread.
#include <memory>
#include <utility>
#include <vector>

#include "opc/engine/sample_ring.hpp"
#include "korv/shared_block.hpp"

namespace opc::ui {

class SharedHistory {
 public:
  SharedHistory() = default;
  SharedHistory(std::vector<Sample> samples) : block_(samples.empty() ? Block() : Block(std::move(samples))) {}
  // Samples made elsewhere, copied.
  SharedHistory(const std::shared_ptr<const std::vector<Sample>>& samples)
      : SharedHistory(samples ? *samples : std::vector<Sample>()) {}
  SharedHistory(const std::shared_ptr<std::vector<Sample>>& samples)
      : SharedHistory(samples ? *samples : std::vector<Sample>()) {}

  // Whether there are samples.
  explicit operator bool() const noexcept { return block_.get() != nullptr; }
  const std::vector<Sample>& samples() const noexcept { return block_.get() != nullptr ? *block_.get() : none(); }
  const std::vector<Sample>& operator*() const noexcept { return samples(); }
  const std::vector<Sample>* operator->() const noexcept { return &samples(); }
  // Whether both hold the one shared list (not merely equal samples).
  bool shares_with(const SharedHistory& other) const noexcept { return block_.same_as(other.block_); }

  friend bool operator==(const SharedHistory& a, const SharedHistory& b) noexcept {
    return a.shares_with(b) || a.samples() == b.samples();
  }

 private:
  using Block = korv::SharedBlock<std::vector<Sample>>;
  static const std::vector<Sample>& none() {
    static const std::vector<Sample> empty;
    return empty;
  }
  Block block_;
};

}  // namespace opc::ui
