#pragma once
// Where a list's tags sit: the place of the first tag of each id, in one table of places into
// the list (open addressing, at least twice as many slots as tags, asked with the list it was
// made from, so it holds no copy of an id), and how many tags name each connection.
#include <array>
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
    slots_.assign(size, Slot{});
  }

  // Adds the tags at `from` up to `to` of `tags`, in order: the place of the first whose id an
  // earlier tag has, which and whatever follows it are not added; none when all are. The slots
  // of the next few tags are asked for from memory while one is added, so a plant-sized list,
  // whose table is far larger than the caches, takes no longer a tag than a small one.
  std::optional<std::size_t> add_all(const std::vector<korv::Tag>& tags, std::size_t from, std::size_t to) {
    constexpr std::size_t ahead = 16;
    std::array<std::uint64_t, ahead> hashes{};
    const auto fetch = [&](std::size_t i) {
      const std::uint64_t h = hash(tags[i].id);
      hashes[i % ahead] = h;
      __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
    };
    for (std::size_t i = from; i < to && i < from + ahead; ++i) fetch(i);
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t h = hashes[i % ahead];
      if (i + ahead < to) fetch(i + ahead);
      if (!add_hashed(tags, i, h)) return i;
    }
    return std::nullopt;
  }
  // The place of the first tag of `tags` with `id`; none when no tag has it.
  std::optional<std::size_t> find(const std::vector<korv::Tag>& tags, std::string_view id) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[find_slot(tags, id, hash(id))];
    if (slot.place == empty) return std::nullopt;
    return slot.place;
  }

 private:
  // A place is 32 bits: a list of 2^32 tags would take far more memory than any machine has (a
  // tag is about 200 bytes). Beside it, 32 bits of its id's hash, so a probe reads a tag only
  // when those match, not a tag somewhere in a list of hundreds of megabytes at each step.
  using Place = std::uint32_t;
  static constexpr Place empty = static_cast<Place>(-1);
  struct Slot {
    Place place = empty;
    std::uint32_t check = 0;
  };

  static std::uint64_t hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
  static std::uint32_t check_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  bool add_hashed(const std::vector<korv::Tag>& tags, std::size_t place, std::uint64_t h) {
    Slot& slot = slots_[find_slot(tags, tags[place].id, h)];
    if (slot.place != empty) return false;
    slot = Slot{static_cast<Place>(place), check_of(h)};
    return true;
  }

  // The slot holding a tag with `id` (whose hash is `h`), else the empty slot where it would go.
  std::size_t find_slot(const std::vector<korv::Tag>& tags, std::string_view id, std::uint64_t h) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t check = check_of(h);
    std::size_t at = h & mask;
    while (slots_[at].place != empty &&
           (slots_[at].check != check || slots_[at].place >= tags.size() || tags[slots_[at].place].id != id))
      at = (at + 1) & mask;
    return at;
  }

  std::vector<Slot> slots_;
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
  // Each id's first tag: a later one of the same id is left out.
  for (std::size_t from = 0; from < tags.size();) {
    const auto twice = places->ids.add_all(tags, from, tags.size());
    from = twice ? *twice + 1 : tags.size();
  }
  places->connections = tag_connection_counts(tags);
  return places;
}

}  // namespace korvel
