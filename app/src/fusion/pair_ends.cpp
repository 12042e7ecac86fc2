/*
 * Finds both tags of a pair once, keeps their positions in the tag vector, the registry's entries
 * and its front ends, and reads live values through them. `refresh_pair_ends` has to run before
 * the reads whenever tags or connections may have changed, because later calls check a kept entry
 * or front end position only against the bounds. `live_pair` joins two results of `live_end`, and
 * `source_samples` relies on the source position these leave in `index.ends`.
 */
#include "fusion/pair_ends.hpp"

#include "fusion/tag_lookup.hpp"

namespace korvel::fusion {
namespace {

// A new index has revision 0, a null tag pointer and no connections, which an empty project could
// match, so `made` is tested too. Comparing the connection counts first keeps
// `index.connections[i]` in range in the loop.
bool same_source(const PairEndsIndex& index, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                 const Registry& registry) {
  bool same = index.made && index.tags_revision == tags_revision && index.tags_data == tags.data() &&
              index.tags_size == tags.size() && index.connections.size() == registry.entries.size();
  for (std::size_t i = 0; same && i < registry.entries.size(); ++i)
    same = index.connections[i].first == registry.entries[i].id && index.connections[i].second == registry.entries[i].kind;
  return same;
}

// The kept end while its tag still has the id, else the end found again.
void keep_end(const PairEndsIndex& index, const std::vector<korv::Tag>& tags, const std::string& id, EndPlace& end) {
  if (end.tag < tags.size() && tags[end.tag].id == id) return;
  // Resetting all three positions first means that a failed lookup leaves `no_place`, the largest
  // `size_t`, which the bounds tests in `live_end` turn into no result.
  end = EndPlace{};
  if (!index.tag_places) return;
  const std::optional<std::size_t> tag = index.tag_places->ids.find(tags, id);
  if (!tag) return;
  end.tag = *tag;
  const auto connection = index.connection_places.find(tags[end.tag].connection);
  if (connection == index.connection_places.end()) return;
  end.entry = connection->second.entry;
  end.front_end = connection->second.front_end;
}

// The end read now, when it resolves.
std::optional<LiveEnd> live_end(const std::vector<korv::Tag>& tags, const Registry& registry, const EndPlace& end,
                                const korv::ShellCtx& ctx) {
  if (end.tag >= tags.size() || end.entry >= registry.entries.size() || end.front_end >= registry.front_ends.size())
    return std::nullopt;
  LiveEnd out;
  // These pointers lead into `tags` and `registry`, so the result must not be kept past a change
  // to either.
  out.tag = &tags[end.tag];
  out.entry = &registry.entries[end.entry];
  out.front_end = registry.front_ends[end.front_end].get();
  if (out.front_end == nullptr) return std::nullopt;
  out.value = tag_live_value(*out.entry, out.front_end, *out.tag, ctx);
  return out;
}

}  // namespace

void refresh_pair_ends(PairEndsIndex& index, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       const Registry& registry, std::shared_ptr<const TagPlaces> places) {
  if (same_source(index, tags, tags_revision, registry)) return;
  index.made = true;
  ++index.makes;
  index.tags_revision = tags_revision;
  index.tags_data = tags.data();
  index.tags_size = tags.size();
  index.connections.clear();
  index.connection_places.clear();
  for (std::size_t i = 0; i < registry.entries.size(); ++i) {
    const korv::ConnectionEntry& e = registry.entries[i];
    index.connections.emplace_back(e.id, e.kind);
    EndPlace place;
    place.entry = i;
    place.front_end = registry.owner_index(e.id).value_or(no_place);
    // `emplace` ignores an id already present: with entries A, B, A, connection A keeps place 0.
    index.connection_places.emplace(e.id, place);
  }
  index.tag_places = places ? std::move(places) : make_tag_places(tags);
  // Kept positions refer to the old tags and connections, so all are dropped, together with the
  // sample pointers beside them.
  index.ends.clear();
}

void refresh_pair_ends(PairEndsIndex& index, const TagList& tags, const Registry& registry) {
  refresh_pair_ends(index, tags.items(), tags.revision(), registry, tags.places());
}

std::optional<LiveEnd> live_end(PairEndsIndex& index, const std::vector<korv::Tag>& tags, const Registry& registry,
                                const Pair& pair, std::size_t place, PairSide side, const korv::ShellCtx& ctx) {
  // Place 4 in an empty vector makes five unset ends. Growth can move the elements, so no
  // reference into `ends` may be held across calls.
  if (place >= index.ends.size()) index.ends.resize(place + 1);
  PairEnds& ends = index.ends[place];
  EndPlace& end = side == PairSide::source ? ends.source : ends.published;
  keep_end(index, tags, side == PairSide::source ? pair.source : pair.published, end);
  return live_end(tags, registry, end, ctx);
}

std::optional<LivePair> live_pair(PairEndsIndex& index, const std::vector<korv::Tag>& tags, const Registry& registry,
                                  const Pair& pair, std::size_t place, const korv::ShellCtx& ctx) {
  auto source = live_end(index, tags, registry, pair, place, PairSide::source, ctx);
  if (!source) return std::nullopt;
  auto published = live_end(index, tags, registry, pair, place, PairSide::published, ctx);
  if (!published) return std::nullopt;
  return LivePair{std::move(*source), std::move(*published)};
}

// Adding to a `std::map` leaves its elements where they are, so the kept pointer outlives new
// entries and only removals have to be watched. The end must be brought up to date first, since an
// edited source is noticed through `ends.source.tag`.
SourceHistory::Samples& source_samples(PairEndsIndex& index, SourceHistory& history, const Pair& pair,
                                       std::size_t place) {
  if (place >= index.ends.size()) index.ends.resize(place + 1);
  PairEnds& ends = index.ends[place];
  if (ends.history == nullptr || ends.history_of != &history || ends.history_tag != ends.source.tag ||
      ends.history_removals != history.removals()) {
    ends.history = &history[pair.source];
    ends.history_of = &history;
    ends.history_tag = ends.source.tag;
    ends.history_removals = history.removals();
  }
  return *ends.history;
}

}  // namespace korvel::fusion
