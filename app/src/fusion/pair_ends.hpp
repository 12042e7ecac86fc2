#pragma once
// Where each project pair's two tags and their connections are, kept while the project's tags
// and the registry's connections stay the same, so that checking a pair again reads its two
// live values without looking either end up by id.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fusion/source_history.hpp"
#include "korv/records.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"

namespace korvel::fusion {

inline constexpr std::size_t no_place = static_cast<std::size_t>(-1);

// One end of a pair: its tag's place among the project's tags, its connection's among the
// registry's entries and the place of the front end that owns that connection; `no_place`
// where there is none.
struct EndPlace {
  std::size_t tag = no_place;
  std::size_t entry = no_place;
  std::size_t front_end = no_place;
};

struct PairEnds {
  EndPlace source, published;
  // The source's samples as last found in `history_of`, for the tag at `history_tag` while that
  // history has lost no entry (`history_removals`).
  SourceHistory::Samples* history = nullptr;
  const SourceHistory* history_of = nullptr;
  std::size_t history_tag = no_place;
  std::uint64_t history_removals = 0;
};

struct PairEndsIndex {
  // What the index was made from: the tags' revision, where they were and how many, and the
  // registry's connections (id and kind) in order.
  bool made = false;
  std::uint64_t tags_revision = 0;
  const korv::Tag* tags_data = nullptr;
  std::size_t tags_size = 0;
  std::vector<std::pair<std::string, korv::ProtocolKind>> connections;
  std::uint64_t makes = 0;  // how many times it was made, so its users know to start again

  std::shared_ptr<const TagPlaces> tag_places;  // the first tag of each id
  // Each connection id's first entry and its owner (`tag` unused).
  std::unordered_map<std::string, EndPlace> connection_places;
  // By the pair's place in the project; an end is found again when its tag no longer has the
  // pair's id for it (the pair was edited).
  std::vector<PairEnds> ends;
};

// Makes the index again when the tags or the connections changed since it was made;
// `tags_revision` changes whenever the tags do. `places`, when given, are the tags' places as
// made with them (`TagList::places`) and are taken instead of going over every tag again.
void refresh_pair_ends(PairEndsIndex& index, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       const Registry& registry, std::shared_ptr<const TagPlaces> places = {});
// The same for a project's tags, with their places when they have them.
void refresh_pair_ends(PairEndsIndex& index, const TagList& tags, const Registry& registry);

// An end that resolves: its tag, connection, owning front end and live value.
struct LiveEnd {
  const korv::Tag* tag = nullptr;
  const korv::ConnectionEntry* entry = nullptr;
  korv::FrontEnd* front_end = nullptr;
  korv::TagLiveValue value;
};
struct LivePair {
  LiveEnd source, published;
};
// Both ends of the pair at `place` in the project, read now; none unless each has a tag whose
// connection a front end lists.
std::optional<LivePair> live_pair(PairEndsIndex& index, const std::vector<korv::Tag>& tags, const Registry& registry,
                                  const Pair& pair, std::size_t place, const korv::ShellCtx& ctx);
// One end alone, read now; none unless its tag's connection is listed.
enum class PairSide { source, published };
std::optional<LiveEnd> live_end(PairEndsIndex& index, const std::vector<korv::Tag>& tags, const Registry& registry,
                                const Pair& pair, std::size_t place, PairSide side, const korv::ShellCtx& ctx);
// The samples of the source of the pair at `place` (its end kept by `live_end` or `live_pair`),
// found again only when its tag moved or the history lost an entry.
SourceHistory::Samples& source_samples(PairEndsIndex& index, SourceHistory& history, const Pair& pair,
                                       std::size_t place);

}  // namespace korvel::fusion
