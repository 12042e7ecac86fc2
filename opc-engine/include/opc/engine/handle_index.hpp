#pragma once
// A subscription's item handles to the items' positions: pairs kept in handle order, 8 bytes an
// item where a hash map took 32. The front end hands out handles in rising order, so an item
// added is put at the end; one out of order is put in its place.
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
    if (entries_.empty() || entries_.back().handle < handle) {
      entries_.push_back({handle, at});
      return true;
    }
    auto it = lower_bound(handle);
    if (it != entries_.end() && it->handle == handle) it->position = at;
    else entries_.insert(it, {handle, at});
    return true;
  }
  std::optional<std::size_t> find(std::uint32_t handle) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), handle,
                               [](const Entry& e, std::uint32_t h) { return e.handle < h; });
    if (it == entries_.end() || it->handle != handle) return std::nullopt;
    return it->position;
  }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  std::size_t size() const { return entries_.size(); }
  // In handle order.
  const std::vector<Entry>& entries() const { return entries_; }
  friend bool operator==(const HandleIndex&, const HandleIndex&) = default;

 private:
  std::vector<Entry>::iterator lower_bound(std::uint32_t handle) {
    return std::lower_bound(entries_.begin(), entries_.end(), handle,
                            [](const Entry& e, std::uint32_t h) { return e.handle < h; });
  }
  std::vector<Entry> entries_;
};

}  // namespace opc
