#pragma once
// The protocol registry: one front end per protocol kind, a real one before a demo one, and
// the merged list of every front end's connections with the index of their owners.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korv/frontend.hpp"
#include "registry/keyed_hash.hpp"

namespace korvel {

struct Candidate {
  std::unique_ptr<korv::FrontEnd> front_end;
  bool demo = false;
};

class Registry {
 public:
  Registry() = default;
  Registry(Registry&&) = default;
  Registry& operator=(Registry&&) = default;
  ~Registry();  // releases the front ends in list order

  std::vector<std::unique_ptr<korv::FrontEnd>> front_ends;  // kind order, at most one per kind
  std::vector<korv::ConnectionEntry> entries;
  // connection id -> front-end index, hashed under the process's key
  std::unordered_map<std::string, std::size_t, KeyedHash, std::equal_to<>> index;

  // The owner of a connection, or nullptr.
  korv::FrontEnd* owner(std::string_view connection) const;
  std::optional<std::size_t> owner_index(std::string_view connection) const;
  // The first front end that reports the kind, or nullptr.
  korv::FrontEnd* by_kind(korv::ProtocolKind kind) const;
  const korv::ConnectionEntry* entry(std::string_view connection) const;

  // Ids repeated at the last merge; each is logged once while it keeps repeating.
  std::unordered_set<std::string> repeated;
};

Registry build_registry(std::vector<Candidate> candidates);
void merge_protocol_connections(Registry& registry);

// The tag's value as the shell sees it: nothing when its connection is unknown, the
// connection's "<name> is not connected" when it is not connected, else the front end's.
korv::TagLiveValue registry_tag_value(const Registry& registry, const korv::Tag& tag, const korv::ShellCtx& ctx);

struct TagRow {
  korv::TagValue value;
  korv::Tag tag;
  korv::ConnectionEntry entry;
  std::string address;
};
// The tags view's lookup of a tag by id.
std::optional<TagRow> find_connection_entry(const std::vector<korv::Tag>& tags, const Registry& registry,
                                            std::string_view tag_id, const korv::ShellCtx& ctx);

// The welcome page's walk over the front ends' simulator offers.
struct ProtocolEntries {
  const Registry* registry;
  std::size_t next = 0;
};
struct ProtocolOffer {
  korv::Action action;
  std::size_t front_end;
};
std::optional<ProtocolOffer> protocol_entries_next(ProtocolEntries& it);

}  // namespace korvel
