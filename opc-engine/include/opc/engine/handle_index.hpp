#pragma once
// A subscription's item handles to the items' positions, kept in handle order as runs of handles
// in a row at positions in a row: the front end hands out handles in rising order, so a list
// added at once is one run of 12 bytes, whatever its size, where a pair an item took 8 bytes
// each. An item out of order is put in its place, a run split about it where it must be.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace opc {

class HandleIndex {
 public:
  struct Entry {
    std::uint32_t handle = 0, position = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Sets the handle's position; false (nothing kept) for a position past 2^32 - 1.
  bool insert_or_assign(std::uint32_t handle, std::size_t position) {
    if (position > std::numeric_limits<std::uint32_t>::max()) return false;
    const auto at = static_cast<std::uint32_t>(position);
    if (runs_.empty() || runs_.back().last_handle() < handle) {
      append(handle, at);
      return true;
    }
    auto run = run_of(handle);
    if (run != runs_.end() && run->holds(handle)) {
      if (run->position_of(handle) == at) return true;
      split_out(run, handle);
      run = run_of(handle);
      run->position = at;
      return true;
    }
    runs_.insert(run, Run{handle, at, 1});
    ++size_;
    return true;
  }
  std::optional<std::size_t> find(std::uint32_t handle) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), handle,
                                [](std::uint32_t h, const Run& r) { return h < r.handle; });
    if (run == runs_.begin()) return std::nullopt;
    --run;
    if (!run->holds(handle)) return std::nullopt;
    return run->position_of(handle);
  }
  void clear() {
    runs_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }
  // The highest handle; only while there is one.
  std::uint32_t last_handle() const { return runs_.back().last_handle(); }
  // Every handle with its position, in handle order: a copy, for the tests.
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    out.reserve(size_);
    for (const Run& run : runs_)
      for (std::uint32_t i = 0; i < run.count; ++i) out.push_back({run.handle + i, run.position + i});
    return out;
  }
  friend bool operator==(const HandleIndex& a, const HandleIndex& b) { return a.entries() == b.entries(); }

 private:
  // `count` handles from `handle` on, at positions from `position` on.
  struct Run {
    std::uint32_t handle = 0, position = 0, count = 0;
    std::uint32_t last_handle() const { return handle + (count - 1); }
    bool holds(std::uint32_t h) const { return h >= handle && h - handle < count; }
    std::uint32_t position_of(std::uint32_t h) const { return position + (h - handle); }
  };
  void append(std::uint32_t handle, std::uint32_t at) {
    ++size_;
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (std::uint64_t{last.handle} + last.count == handle && std::uint64_t{last.position} + last.count == at) {
        ++last.count;
        return;
      }
    }
    runs_.push_back(Run{handle, at, 1});
  }
  // The run a handle is in, or the first after it.
  std::vector<Run>::iterator run_of(std::uint32_t handle) {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), handle,
                                [](std::uint32_t h, const Run& r) { return h < r.handle; });
    if (run != runs_.begin() && std::prev(run)->holds(handle)) return std::prev(run);
    return run;
  }
  // Makes `handle`, one of `run`'s, a run of its own.
  void split_out(std::vector<Run>::iterator run, std::uint32_t handle) {
    const Run whole = *run;
    const std::uint32_t before = handle - whole.handle;
    const std::uint32_t after = whole.count - before - 1;
    std::vector<Run> pieces;
    if (before > 0) pieces.push_back(Run{whole.handle, whole.position, before});
    pieces.push_back(Run{handle, whole.position_of(handle), 1});
    if (after > 0) pieces.push_back(Run{handle + 1, whole.position_of(handle) + 1, after});
    run = runs_.erase(run);
    runs_.insert(run, pieces.begin(), pieces.end());
  }

  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

}  // namespace opc
