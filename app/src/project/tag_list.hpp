#pragma once
// The project's tags, with a revision that every change through them takes, so the frame
// hands them to the front ends after a change instead of comparing the whole list each frame.
// Copies share one stored list until one of them is changed (copy on write), so the frame's
// copy for the front ends costs no second list of a plant-sized project. The list can carry the
// place of each tag id, made where the list is read, so a frame never makes it for a list that
// has not changed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "korv/records.hpp"
#include "project/tag_places.hpp"

namespace korvel {

class TagList {
 public:
  TagList() = default;
  TagList(std::vector<korv::Tag> tags)
      : items_(std::make_shared<std::vector<korv::Tag>>(std::move(tags))), revision_(next_revision()) {}
  TagList(std::initializer_list<korv::Tag> tags) : TagList(std::vector<korv::Tag>(tags)) {}

  TagList& operator=(std::vector<korv::Tag> tags) {
    items_ = std::make_shared<std::vector<korv::Tag>>(std::move(tags));
    places_.reset();
    revision_ = next_revision();
    return *this;
  }
  TagList& operator=(std::initializer_list<korv::Tag> tags) { return *this = std::vector<korv::Tag>(tags); }

  // Reading never changes the revision.
  const std::vector<korv::Tag>& items() const { return items_ ? *items_ : no_tags(); }
  operator const std::vector<korv::Tag>&() const { return items(); }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const korv::Tag& operator[](std::size_t i) const { return items()[i]; }
  const korv::Tag& front() const { return items().front(); }
  const korv::Tag& back() const { return items().back(); }

  // The stored list itself, shared with whoever holds it: it never changes under the holder,
  // since a change to a shared list is made to a copy.
  std::shared_ptr<const std::vector<korv::Tag>> shared() const {
    if (!items_) items_ = std::make_shared<std::vector<korv::Tag>>();
    return items_;
  }

  // The list to change; the change counts as made now. Keep the reference no longer than the
  // change itself.
  std::vector<korv::Tag>& edit() {
    revision_ = next_revision();
    places_.reset();
    if (!items_) {
      items_ = std::make_shared<std::vector<korv::Tag>>();
    } else if (items_.use_count() > 1) {
      items_ = std::make_shared<std::vector<korv::Tag>>(*items_);
    }
    return *items_;
  }

  void push_back(korv::Tag tag) { edit().push_back(std::move(tag)); }

  // The places of the tags as they are now, when they were made since the last change; none
  // otherwise (the reader makes them with `make_places`, off the frame).
  std::shared_ptr<const TagPlaces> places() const { return places_; }
  void make_places() {
    if (!places_) places_ = make_tag_places(items());
  }
  // Keeps `places`, made from the list as it is now (the reader makes them as it checks the ids).
  void keep_places(std::shared_ptr<const TagPlaces> places) { places_ = std::move(places); }

  // Equal revisions mean equal lists: a revision is never given twice, copies share theirs.
  std::uint64_t revision() const { return revision_; }

  friend bool operator==(const TagList& a, const TagList& b) { return a.items() == b.items(); }
  friend bool operator==(const TagList& a, const std::vector<korv::Tag>& b) { return a.items() == b; }

 private:
  static std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  static const std::vector<korv::Tag>& no_tags() {
    static const std::vector<korv::Tag> none;
    return none;
  }

  mutable std::shared_ptr<std::vector<korv::Tag>> items_;  // null: no tags yet
  std::shared_ptr<const TagPlaces> places_;  // null: not made since the last change
  std::uint64_t revision_ = 0;  // an empty list made by default: no change yet
};

}  // namespace korvel
