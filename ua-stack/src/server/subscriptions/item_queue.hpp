#pragma once
// A monitored item's queue of values or of events: first in, first out, over a vector, so that
// an item with nothing queued holds no allocation (a std::deque allocates its first block when it
// is made, over half a kilobyte for each item of a plant-sized subscription). Queues are short:
// taking the front moves the few behind it.
#include <cstddef>
#include <utility>
#include <vector>

namespace ua::server {

template <class T>
class ItemQueue {
 public:
  void push_back(T value) { items_.push_back(std::move(value)); }
  void pop_front() { items_.erase(items_.begin()); }
  T& front() { return items_.front(); }
  const T& front() const { return items_.front(); }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};

}  // namespace ua::server
