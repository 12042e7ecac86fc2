#pragma once
// The project's tags, with a revision that every change through them takes, so the frame
// copies them for the front ends after a change instead of comparing the whole list each frame.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korv/records.hpp"

namespace korvel {

class TagList {
 public:
  TagList() = default;
  TagList(std::vector<korv::Tag> tags) : items_(std::move(tags)), revision_(next_revision()) {}
  TagList(std::initializer_list<korv::Tag> tags) : TagList(std::vector<korv::Tag>(tags)) {}

  TagList& operator=(std::vector<korv::Tag> tags) {
    items_ = std::move(tags);
    revision_ = next_revision();
    return *this;
  }
  TagList& operator=(std::initializer_list<korv::Tag> tags) { return *this = std::vector<korv::Tag>(tags); }

  // Reading never changes the revision.
  const std::vector<korv::Tag>& items() const { return items_; }
  operator const std::vector<korv::Tag>&() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const korv::Tag& operator[](std::size_t i) const { return items_[i]; }
  const korv::Tag& front() const { return items_.front(); }
  const korv::Tag& back() const { return items_.back(); }

  // The list to change; the change counts as made now. Keep the reference no longer than the
  // change itself.
  std::vector<korv::Tag>& edit() {
    revision_ = next_revision();
    return items_;
  }

  void push_back(korv::Tag tag) { edit().push_back(std::move(tag)); }

  // Equal revisions mean equal lists: a revision is never given twice, copies share theirs.
  std::uint64_t revision() const { return revision_; }

  friend bool operator==(const TagList& a, const TagList& b) { return a.items_ == b.items_; }
  friend bool operator==(const TagList& a, const std::vector<korv::Tag>& b) { return a.items_ == b; }

 private:
  static std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }

  std::vector<korv::Tag> items_;
  std::uint64_t revision_ = 0;  // an empty list made by default: no change yet
};

}  // namespace korvel
