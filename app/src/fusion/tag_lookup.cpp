/*
 * Looks up a tag's connection and front end in the registry, reads its live value and gathers them
 * into a `ResolvedTag`. The `resolve_tag` overloads form a chain from id to tag to connection and
 * owner, and a caller that already holds a later step enters there. The listing functions keep the
 * tags whose connection has an owner, and the `App` overload caches that list until its sources
 * change.
 */
#include "fusion/tag_lookup.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "app.hpp"

namespace korvel::fusion {

// An empty optional means the connection is unknown, which differs from a `TagLiveValue` without a
// value for a known connection.
std::optional<korv::TagLiveValue> tag_live_value(const Registry& registry, const korv::Tag& tag,
                                                 const korv::ShellCtx& ctx) {
  const korv::ConnectionEntry* entry = registry.entry(tag.connection);
  if (entry == nullptr) return std::nullopt;
  return tag_live_value(*entry, registry.owner(tag.connection), tag, ctx);
}

korv::TagLiveValue tag_live_value(const korv::ConnectionEntry& entry, const korv::FrontEnd* owner,
                                  const korv::Tag& tag, const korv::ShellCtx& ctx) {
  // Status is tested before the owner, so a connection that is down reports NotConnected even when
  // no front end owns it.
  if (!korv::is_connected(entry.status))
    return korv::TagLiveValue{korv::TagLiveValue::NotConnected{entry.name + " is not connected"}};
  if (owner == nullptr) return korv::TagLiveValue{};
  if (auto value = owner->tag_value(tag, ctx)) return korv::TagLiveValue{std::move(*value)};
  return korv::TagLiveValue{};
}

namespace {

// How many tags name a connection the registry lists, from the count of each connection's tags.
std::size_t listed_in_places(const TagPlaces& places, const Registry& registry) {
  // If A has 3 tags and B has 2, and only A has an owner, the count is 3.
  std::size_t count = 0;
  for (const auto& [connection, tags] : places.connections)
    if (registry.owner_index(connection)) count += tags;
  return count;
}

}  // namespace

std::vector<ListedTag> project_tags_connection_check(const Project& project, const Registry& registry) {
  std::vector<ListedTag> out;
  // The tags' places count the tags of each connection: a project none of whose connections
  // is listed is answered without going over its tags, and the list is made in one piece.
  if (const std::shared_ptr<const TagPlaces> places = project.tags.places()) {
    const std::size_t listed = listed_in_places(*places, registry);
    if (listed == 0) return out;
    out.reserve(listed);
  }
  // A connection's tags mostly come one after another: its owner is looked up once a run.
  const std::string* run = nullptr;
  std::optional<std::size_t> owner;
  for (const auto& tag : project.tags) {
    // Connections A, A, B, A cost three owner lookups. `run` points at the string inside the tag,
    // so nothing is copied.
    if (run == nullptr || *run != tag.connection) {
      run = &tag.connection;
      owner = registry.owner_index(tag.connection);
    }
    // The item points at the project's own tag, so the list is valid only while the tags stay
    // where they are.
    if (owner) out.push_back({&tag, *owner});
  }
  return out;
}

const std::vector<ListedTag>& project_tags_connection_check(const App& app) {
  ListedTagsCache& kept = app.listed_tags;
  const TagList& tags = app.project.project.tags;
  // The tags' address and size are compared as well as the revision, since `listed` points into
  // that storage. `owners` is compared by content, so the cost grows with the connections and not
  // with the tags.
  const bool same = kept.made && kept.registry == &app.registry && kept.tags_revision == tags.revision() &&
                    kept.tags_data == tags.items().data() && kept.tags_size == tags.size() &&
                    kept.owners == app.registry.index;
  if (!same) {
    kept.made = true;
    kept.registry = &app.registry;
    kept.tags_revision = tags.revision();
    kept.tags_data = tags.items().data();
    kept.tags_size = tags.size();
    kept.owners = app.registry.index;
    kept.listed = project_tags_connection_check(app.project.project, app.registry);
  }
  return kept.listed;
}

std::size_t listed_tag_count(const App& app) {
  const std::shared_ptr<const TagPlaces> places = app.project.project.tags.places();
  if (!places) return project_tags_connection_check(app).size();
  return listed_in_places(*places, app.registry);
}

std::optional<ResolvedTag> resolve_tag(const Registry& registry, const std::vector<korv::Tag>& tags,
                                       std::string_view id, const korv::ShellCtx& ctx) {
  return resolve_tag(registry, korv::find_tag_by_id(tags, id), ctx);
}

std::optional<ResolvedTag> resolve_tag(const Registry& registry, const korv::Tag* tag, const korv::ShellCtx& ctx) {
  if (tag == nullptr) return std::nullopt;
  korv::FrontEnd* fe = registry.owner(tag->connection);
  const korv::ConnectionEntry* entry = registry.entry(tag->connection);
  // An owner and an entry are both needed: the address label comes from the first, the name,
  // status and other connection fields from the second.
  if (fe == nullptr || entry == nullptr) return std::nullopt;
  auto live = tag_live_value(registry, *tag, ctx);
  if (!live) return std::nullopt;
  return resolve_tag(*tag, *entry, *fe, std::move(*live));
}

// The tag and connection fields are copied, while `value` is taken over. `pair_table_check`
// therefore works out its verdict before it moves the values in here.
ResolvedTag resolve_tag(const korv::Tag& tag, const korv::ConnectionEntry& entry, const korv::FrontEnd& owner,
                        korv::TagLiveValue value) {
  ResolvedTag out;
  out.value = std::move(value);
  out.tag = tag;
  out.connection = entry.id;
  out.connection_name = entry.name;
  out.initials = entry.initials;
  out.color = entry.color;
  out.site = entry.site;
  out.live_plant = entry.live_plant;
  out.read_only = entry.read_only;
  out.kind = entry.kind;
  out.status = entry.status;
  out.address = owner.address_label(tag);
  return out;
}

}  // namespace korvel::fusion
