#pragma once
// The recent values of the pairs' sources by tag id, with a count of the times an entry left it so
// that those who keep a source's samples between rounds know when to find them again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korv/records.hpp"

namespace korvel::fusion {

class SourceHistory {
 public:
  using Samples = std::vector<korv::TagSample>;
  using Map = std::map<std::string, Samples>;
  using const_iterator = Map::const_iterator;
  using node_type = Map::node_type;

  // The tag's samples, made empty when it has none.
  Samples& operator[](const std::string& id) { return by_id_[id]; }
  const_iterator find(const std::string& id) const { return by_id_.find(id); }
  const_iterator begin() const { return by_id_.begin(); }
  const_iterator end() const { return by_id_.end(); }
  bool contains(const std::string& id) const { return by_id_.contains(id); }
  std::size_t size() const { return by_id_.size(); }
  bool empty() const { return by_id_.empty(); }

  SourceHistory() = default;
  SourceHistory(const SourceHistory&) = default;
  SourceHistory(SourceHistory&&) = default;
  ~SourceHistory() = default;
  // Each of these may take away samples someone holds.
  SourceHistory& operator=(SourceHistory other) {
    by_id_ = std::move(other.by_id_);
    ++removals_;
    return *this;
  }
  void clear() {
    ++removals_;
    by_id_.clear();
  }
  std::size_t erase(const std::string& id) {
    ++removals_;
    return by_id_.erase(id);
  }
  node_type extract(const std::string& id) {
    ++removals_;
    return by_id_.extract(id);
  }
  Map::insert_return_type insert(node_type&& node) { return by_id_.insert(std::move(node)); }

  // Changes whenever an entry may have left; samples found while it stays the same stay valid.
  std::uint64_t removals() const { return removals_; }

 private:
  Map by_id_;
  std::uint64_t removals_ = 0;
};

}  // namespace korvel::fusion
