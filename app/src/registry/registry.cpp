/*
 * Keeps one front end per protocol kind and a merged view of their connections. Building chooses
 * the front ends and runs the first merge; later merges rebuild the entries and the id index from
 * what the front ends then list. Lookups go from a connection id through the index to its front
 * end, and the tag functions combine that owner with the merged entry to tell unknown,
 * disconnected and live tags apart.
 */
#include "registry/registry.hpp"

#include <array>

#include "korv/log.hpp"
#include "korv/panic.hpp"

namespace korvel {

Registry::~Registry() {
  // Resetting one by one fixes the release order, which the vector's own destructor does not
  // promise.
  for (auto& fe : front_ends) fe.reset();
}

std::optional<std::size_t> Registry::owner_index(std::string_view connection) const {
  auto it = index.find(connection);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

korv::FrontEnd* Registry::owner(std::string_view connection) const {
  auto i = owner_index(connection);
  if (!i) return nullptr;
  // The index stores positions in front_ends, so reordering or shrinking that list without a new
  // merge breaks it; a position past the end stops here instead of reading out of bounds.
  if (*i >= front_ends.size()) korv::panic("a connection's front-end index is outside the registry");
  return front_ends[*i].get();
}

korv::FrontEnd* Registry::by_kind(korv::ProtocolKind kind) const {
  for (const auto& fe : front_ends)
    if (fe->kind() == kind) return fe.get();
  return nullptr;
}

// The pointer refers into entries, so it must not be kept across a merge, which clears and refills
// that vector.
const korv::ConnectionEntry* Registry::entry(std::string_view connection) const {
  for (const auto& e : entries)
    if (e.id == connection) return &e;
  return nullptr;
}

Registry build_registry(std::vector<Candidate> candidates) {
  std::array<std::optional<Candidate>, 3> slots;
  for (auto& c : candidates) {
    if (!c.front_end) continue;
    const korv::ProtocolKind kind = c.front_end->kind();
    const auto i = static_cast<std::size_t>(kind);
    if (i >= slots.size()) continue;
    auto& slot = slots[i];
    // A real front end replaces a demo, but nothing replaces a real one. Given a demo, then real
    // A, then real B of one kind, A stays; of two demos the first stays.
    if (!slot || (slot->demo && !c.demo)) slot = std::move(c);
  }
  Registry registry;
  // Walking the slots by kind value gives the list its kind order, whatever order the candidates
  // came in. That order also decides who keeps a repeated connection id.
  for (auto& slot : slots)
    if (slot) registry.front_ends.push_back(std::move(slot->front_end));
  merge_protocol_connections(registry);
  return registry;
}

void merge_protocol_connections(Registry& registry) {
  registry.entries.clear();
  registry.index.clear();
  std::unordered_set<std::string> repeated_now;
  for (std::size_t i = 0; i < registry.front_ends.size(); ++i) {
    for (auto& entry : registry.front_ends[i]->connections()) {
      if (registry.index.contains(entry.id)) {
        // Logged when the repeat starts, not at every merge while it lasts.
        if (!registry.repeated.contains(entry.id) && !repeated_now.contains(entry.id))
          korv::log_warn("korvel::registry", "a connection id is listed by two protocols; the first keeps it",
                         {{"conn", entry.id}});
        // The id is moved out only after the checks and the log have read it; the repeated entry
        // itself is dropped.
        repeated_now.insert(std::move(entry.id));
        continue;
      }
      // The index copies the id before the next line moves the entry away; swapped, the key would
      // be read from a moved-from string.
      registry.index.emplace(entry.id, i);
      registry.entries.push_back(std::move(entry));
    }
  }
  // Replacing the set, rather than adding to it, forgets ids that no longer repeat, so a repeat
  // that ends and later returns is logged again.
  registry.repeated = std::move(repeated_now);
}

korv::TagLiveValue registry_tag_value(const Registry& registry, const korv::Tag& tag, const korv::ShellCtx& ctx) {
  korv::FrontEnd* fe = registry.owner(tag.connection);
  const korv::ConnectionEntry* entry = registry.entry(tag.connection);
  if (fe == nullptr || entry == nullptr) return {};
  // The merged entry's status is checked before the front end is asked, so a value it may still
  // hold for a disconnected connection is not shown.
  if (!korv::is_connected(entry->status))
    return {korv::TagLiveValue::NotConnected{entry->name + " is not connected"}};
  if (auto value = fe->tag_value(tag, ctx)) return {std::move(*value)};
  return {};
}

std::optional<TagRow> find_connection_entry(const std::vector<korv::Tag>& tags, const Registry& registry,
                                            std::string_view tag_id, const korv::ShellCtx& ctx) {
  const korv::Tag* tag = korv::find_tag_by_id(tags, tag_id);
  if (tag == nullptr) return std::nullopt;
  korv::FrontEnd* fe = registry.owner(tag->connection);
  const korv::ConnectionEntry* entry = registry.entry(tag->connection);
  if (fe == nullptr || entry == nullptr) return std::nullopt;
  std::string address = fe->address_label(*tag);
  korv::TagLiveValue live = registry_tag_value(registry, *tag, ctx);
  korv::TagValue value;
  if (auto* v = std::get_if<korv::TagValue>(&live.state)) {
    value = std::move(*v);
  } else if (auto* off = std::get_if<korv::TagLiveValue::NotConnected>(&live.state)) {
    // The failure text stands in for the value.
    value.message = off->text;
    value.status = korv::ValueStatus::no_value;
    value.time_ms = ctx.now;
  } else {
    // A connected tag without a value yet gives no row, whereas a disconnected one does.
    return std::nullopt;
  }
  // The tag and entry are copied, so the row stays valid after a later merge or a change to the
  // tag list.
  return TagRow{std::move(value), *tag, *entry, std::move(address)};
}

std::optional<ProtocolOffer> protocol_entries_next(ProtocolEntries& it) {
  while (it.registry != nullptr && it.next < it.registry->front_ends.size()) {
    // The cursor advances before the offer is asked for, so the next call resumes after this front
    // end. Those without an offer are skipped, and i tells the caller which one made it.
    const std::size_t i = it.next++;
    if (auto offer = it.registry->front_ends[i]->simulator_offer()) return ProtocolOffer{std::move(*offer), i};
  }
  return std::nullopt;
}

}  // namespace korvel
