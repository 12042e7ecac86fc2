#pragma once
// ItemTable, a subscription's monitored items by id, ascending. The items live in blocks of
// `block_size` that the table allocates, each item in a place of its own until it is erased (the
// node index and the due items point at it), so that an item costs its own bytes, with no
// allocation or count of its own, and an entry of a sorted vector of (id, item) pairs. A place an
// erased item left is the next one taken; the blocks go when the table empties. Ids are handed
// out ascending, so adding an item is an append; erasing one moves the entries after it, and
// `erase_marked` takes out many in one pass. The vector of entries grows by an eighth at a time,
// not twofold, so that a plant-sized table holds little spare room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ua::server {

template <class Item>
class ItemTable {
 public:
  using Entry = std::pair<std::uint32_t, Item*>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  static constexpr std::size_t block_size = 64;

  ItemTable() = default;
  ItemTable(const ItemTable&) = delete;
  ItemTable& operator=(const ItemTable&) = delete;
  ~ItemTable() {
    for (auto& e : entries_)
      if (e.second) e.second->~Item();
  }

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
  // Files `item` under `id`, replacing an item held under it; it stays in its place until
  // erased.
  Item& add(std::uint32_t id, Item item) {
    Item* placed = new (take_place()) Item(std::move(item));
    make_room();
    if (entries_.empty() || entries_.back().first < id) {
      entries_.emplace_back(id, placed);
      return *placed;
    }
    auto it = lower_bound(id);
    if (it != entries_.end() && it->first == id) {
      if (it->second) release(it->second);
      it->second = placed;
    } else {
      entries_.emplace(it, id, placed);
    }
    return *placed;
  }
  void erase(iterator it) {
    if (it->second) release(it->second);
    entries_.erase(it);
    if (entries_.empty()) drop_blocks();
  }
  std::size_t erase(std::uint32_t id) {
    auto it = find(id);
    if (it == entries_.end()) return 0;
    erase(it);
    return 1;
  }
  // Erases the item of an entry and marks the entry: find() passes it by from now on,
  // erase_marked() takes it out.
  void mark(iterator it) {
    if (it->second) release(std::exchange(it->second, nullptr));
  }
  void erase_marked() {
    std::erase_if(entries_, [](const Entry& e) { return !e.second; });
    if (entries_.empty()) drop_blocks();
  }

 private:
  struct Place {
    alignas(Item) std::byte bytes[sizeof(Item)];
  };
  static_assert(sizeof(Place) >= sizeof(void*));

  // Room for one more entry.
  void make_room() {
    if (entries_.size() < entries_.capacity()) return;
    entries_.reserve(entries_.size() + std::max(entries_.size() / 8, block_size));
  }
  // A place for an item: the last one left, else the next unused one of the last block.
  void* take_place() {
    if (free_) {
      void* place = free_;
      std::memcpy(&free_, place, sizeof free_);
      return place;
    }
    if (blocks_.empty() || used_ == block_size) {
      blocks_.push_back(std::make_unique_for_overwrite<Place[]>(block_size));
      used_ = 0;
    }
    return &blocks_.back()[used_++];
  }
  // Ends an item; its place is the next one taken (the link to the one after is kept in it).
  void release(Item* item) {
    item->~Item();
    void* place = item;
    std::memcpy(place, &free_, sizeof free_);
    free_ = place;
  }
  void drop_blocks() {
    blocks_.clear();
    free_ = nullptr;
    used_ = 0;
  }

  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Place[]>> blocks_;
  void* free_ = nullptr;  // the place left last, or null
  std::size_t used_ = 0;  // places of the last block taken
};

}  // namespace ua::server
