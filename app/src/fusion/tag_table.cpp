/*
 * Records the positions of the tags whose connection the registry has, finds the selected one
 * among them and builds single rows on request. `refresh_tag_table` must run before
 * `tag_table_row_of` when the tags have changed, because the recorded positions are used to index
 * `tags`.
 */
#include "fusion/tag_table.hpp"

#include <set>
#include <string_view>
#include <unordered_map>

#include "frame/queries.hpp"
#include "korv/protocol_name.hpp"

namespace korvel::fusion {

void refresh_tag_table(TagTable& table, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       const Registry& registry) {
  bool same = table.made && table.tags_revision == tags_revision && table.tags_data == tags.data() &&
              table.tags_size == tags.size() && table.connections.size() == registry.entries.size();
  for (std::size_t i = 0; same && i < registry.entries.size(); ++i)
    same = table.connections[i].first == registry.entries[i].id && table.connections[i].second == registry.entries[i].kind;
  if (same) return;
  table.made = true;
  table.tags_revision = tags_revision;
  table.tags_data = tags.data();
  table.tags_size = tags.size();
  table.connections.clear();
  // The keys view ids held by the registry, so no strings are copied for them. Of entries with the
  // same id, the first counts.
  std::unordered_map<std::string_view, korv::ProtocolKind> kinds;
  for (const auto& e : registry.entries) {
    table.connections.emplace_back(e.id, e.kind);
    kinds.emplace(e.id, e.kind);
  }
  table.listed.clear();
  std::set<std::string_view> protocols;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto it = kinds.find(tags[i].connection);
    if (it == kinds.end()) continue;
    table.listed.push_back(i);
    protocols.insert(korv::protocol_name(it->second));
  }
  // Names are counted, so two connections with the same protocol name add one.
  table.protocols = protocols.size();
  // The kept row was a position in the old `listed`.
  table.selected.forget();
}

// The result is a position in `listed`: with listed places 1 and 4, the id of tag 4 gives 1.
std::optional<std::size_t> tag_table_row_of(TagTable& table, const std::vector<korv::Tag>& tags,
                                            const std::optional<std::string>& id) {
  return table.selected.find(id, table.listed.size(), [&](std::size_t i) -> const std::string& {
    return tags[table.listed[i]].id;
  });
}

std::optional<TagRow> make_tag_row(const korv::Tag& tag, const Registry& registry, const korv::ShellCtx& ctx) {
  const auto front_end = registry.owner_index(tag.connection);
  const korv::ConnectionEntry* entry = registry.entry(tag.connection);
  // A listed tag can still end here, since listing asks only for an entry and a row also needs an
  // owner. The test must come before `front_ends` is indexed.
  if (!front_end || entry == nullptr) return std::nullopt;
  korv::FrontEnd& fe = *registry.front_ends[*front_end];
  TagRow row;
  row.id = tag.id;
  row.label = tag.label;
  row.connection_name = entry->name;
  row.color = parse_hex_color(entry->color);
  row.address = fe.address_label(tag);
  auto live = tag_live_value(registry, tag, ctx);
  if (!live) return std::nullopt;
  row.value = std::move(*live);
  row.protocol = std::string(korv::protocol_name(entry->kind));
  row.unit = tag.eu;
  row.has_view = fe.tag_view(tag).has_value();
  return row;
}

}  // namespace korvel::fusion
