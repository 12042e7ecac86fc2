#pragma once
// Where a list's tags sit: the place of the first tag of each id, in one table of places into
// the list (open addressing, at least twice as many slots as tags, asked with the list it was
// made from, so it holds no copy of an id), and how many tags name each connection.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korv/records.hpp"

namespace korvel {

class TagIdPlaces {
 public:
  TagIdPlaces() = default;
  explicit TagIdPlaces(std::size_t tags) {
    std::size_t size = 16;
    while (size < tags * 2) size *= 2;
    slots_.assign(size, empty);
  }

  // Adds the tag at `place` of `tags`; false, adding nothing, when an earlier tag has its id.
  bool add(const std::vector<korv::Tag>& tags, std::size_t place) {
    Place& slot = slots_[find_slot(tags, tags[place].id)];
    if (slot != empty) return false;
    slot = static_cast<Place>(place);
    return true;
  }
  // The place of the first tag of `tags` with `id`; none when no tag has it.
  std::optional<std::size_t> find(const std::vector<korv::Tag>& tags, std::string_view id) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t place = slots_[find_slot(tags, id)];
    if (place == empty) return std::nullopt;
    return place;
  }

 private:
  // A place is 32 bits, half the table of a plant-sized list: a list of 2^32 tags would take
  // far more memory than any machine has (a tag is about 200 bytes).
  using Place = std::uint32_t;
  static constexpr Place empty = static_cast<Place>(-1);

  // The slot holding a tag with `id`, else the empty slot where it would go.
  std::size_t find_slot(const std::vector<korv::Tag>& tags, std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<std::string_view>{}(id) & mask;
    while (slots_[at] != empty && (slots_[at] >= tags.size() || tags[slots_[at]].id != id)) at = (at + 1) & mask;
    return at;
  }

  std::vector<Place> slots_;
};

struct TagPlaces {
  TagIdPlaces ids;                                            // the place of the first tag of each id
  std::unordered_map<std::string, std::size_t> connections;  // how many tags name each connection id
};

// How many tags of `tags` name each connection id.
inline std::unordered_map<std::string, std::size_t> tag_connection_counts(const std::vector<korv::Tag>& tags) {
  std::unordered_map<std::string, std::size_t> counts;
  for (const korv::Tag& tag : tags) ++counts[tag.connection];
  return counts;
}

// The places of `tags`, made once over the whole list.
inline std::shared_ptr<const TagPlaces> make_tag_places(const std::vector<korv::Tag>& tags) {
  auto places = std::make_shared<TagPlaces>();
  places->ids = TagIdPlaces(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) places->ids.add(tags, i);
  places->connections = tag_connection_counts(tags);
  return places;
}

}  // namespace korvel
