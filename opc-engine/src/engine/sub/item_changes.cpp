#include "opc/engine/item_changes.hpp"

#include <algorithm>

namespace opc {
namespace {

// Entries kept before the oldest are dropped: twice the items, so a reader a publish or two
// behind finds its changes, and a small list is never cut to nothing.
std::size_t entries_kept(std::size_t items) { return std::max<std::size_t>(2 * items, 1024); }

}  // namespace

void ItemChanges::note(std::uint64_t stamp, std::size_t position, std::size_t items) {
  if (reaches_ == std::numeric_limits<std::uint64_t>::max()) return;  // no reader is told of changes yet
  if (position > std::numeric_limits<std::uint32_t>::max() || (!runs_.empty() && stamp < runs_.back().stamp)) {
    note_all(stamp);
    return;
  }
  const auto at = static_cast<std::uint32_t>(position);
  if (runs_.empty() || runs_.back().stamp != stamp) {
    runs_.push_back({stamp, positions_.size()});
  } else if (positions_.back() == at) {
    return;  // the item's values of one batch: once is enough
  }
  positions_.push_back(at);
  if (positions_.size() > entries_kept(items)) drop_oldest(entries_kept(items) / 2);
}

void ItemChanges::note_all(std::uint64_t stamp) {
  runs_.clear();
  positions_.clear();
  // What the vectors held goes too: a plant-sized list's changes once moved about are not kept.
  runs_.shrink_to_fit();
  positions_.shrink_to_fit();
  reaches_ = stamp;
}

// Drops whole runs from the oldest until at most `keep` entries are left, the newest run kept
// whatever its size; what is kept then reaches back to the newest run dropped.
void ItemChanges::drop_oldest(std::size_t keep) {
  std::size_t first = 0;
  while (first + 1 < runs_.size() && positions_.size() - runs_[first].begin > keep) ++first;
  if (first == 0) return;
  reaches_ = runs_[first - 1].stamp;
  const std::size_t cut = runs_[first].begin;
  positions_.erase(positions_.begin(), positions_.begin() + static_cast<std::ptrdiff_t>(cut));
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(first));
  for (Run& run : runs_) run.begin -= cut;
}

std::optional<std::span<const std::uint32_t>> ItemChanges::since(std::uint64_t since) const {
  if (since < reaches_) return std::nullopt;
  auto run = std::upper_bound(runs_.begin(), runs_.end(), since,
                              [](std::uint64_t v, const Run& r) { return v < r.stamp; });
  if (run == runs_.end()) return std::span<const std::uint32_t>{};
  return std::span<const std::uint32_t>(positions_).subspan(run->begin);
}

}  // namespace opc
