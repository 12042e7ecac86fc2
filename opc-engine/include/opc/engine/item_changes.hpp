#pragma once
// Which of a subscription's items changed, for a reader that keeps its own copy of them (the
// window's rows): the positions of the items whose version moved, each with that version, so a
// reader that last looked at version V visits only what changed after V instead of every item.
// It keeps about as many entries as there are items; a reader further behind than that, or from
// before the items last moved about (added, removed), is told to look at every item.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace opc {

class ItemChanges {
 public:
  // The item at `position` of the `items` took version `stamp`; stamps never go down.
  void note(std::uint64_t stamp, std::size_t position, std::size_t items);
  // Every item may have changed at `stamp` (items added, removed or moved): a reader from before
  // looks at every item.
  void note_all(std::uint64_t stamp);
  // The positions that took a version after `since`, oldest first (a position once for each
  // version it took); none when what is kept no longer reaches back to `since`.
  std::optional<std::span<const std::uint32_t>> since(std::uint64_t since) const;

 private:
  struct Run {
    std::uint64_t stamp = 0;
    std::size_t begin = 0;  // into positions_; the run ends where the next begins
  };
  void drop_oldest(std::size_t keep);

  std::vector<Run> runs_;
  std::vector<std::uint32_t> positions_;
  // Every change after this version is kept; nothing is until the first note_all.
  std::uint64_t reaches_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace opc
