#pragma once
// ItemTable, a subscription's monitored items by id, ascending: a sorted vector of (id, item)
// pairs, so that an item costs its pair instead of a tree node. Ids are handed out ascending, so
// adding an item is an append; erasing one moves the items after it, and `erase_marked` takes
// out many in one pass.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ua::server {

template <class Item>
class ItemTable {
 public:
  using Entry = std::pair<std::uint32_t, std::shared_ptr<Item>>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The first entry whose id is `id` or above.
  iterator lower_bound(std::uint32_t id) {
    return std::lower_bound(entries_.begin(), entries_.end(), id,
                            [](const Entry& e, std::uint32_t key) { return e.first < key; });
  }
  // The item `id`, or end(); an entry marked for erasing is not found.
  iterator find(std::uint32_t id) {
    auto it = lower_bound(id);
    return it != entries_.end() && it->first == id && it->second ? it : entries_.end();
  }
  // The item held under `id`, a null one added when there is none.
  std::shared_ptr<Item>& operator[](std::uint32_t id) {
    if (entries_.empty() || entries_.back().first < id) return entries_.emplace_back(id, nullptr).second;
    auto it = lower_bound(id);
    if (it == entries_.end() || it->first != id) it = entries_.emplace(it, id, nullptr);
    return it->second;
  }
  void erase(iterator it) { entries_.erase(it); }
  std::size_t erase(std::uint32_t id) {
    auto it = find(id);
    if (it == entries_.end()) return 0;
    entries_.erase(it);
    return 1;
  }
  // Marks an entry for erasing: find() passes it by from now on, erase_marked() takes it out.
  void mark(iterator it) { it->second.reset(); }
  void erase_marked() {
    std::erase_if(entries_, [](const Entry& e) { return !e.second; });
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace ua::server
