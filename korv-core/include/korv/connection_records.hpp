#pragma once
// The connections exchange file's records as the front ends fill them: one per saved
// connection, read from its id, name, site and entry text, and the record an import accepts.
#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"

namespace korv {

// The record of one saved connection of the `kind` front end, its entry text as given.
ConnectionRecord connection_record(ProtocolKind kind, std::string id, std::string name, std::string site,
                                   std::string fields_json);

// One record per profile (its `id`, `name` and `site` members), in order, with the entry text
// `entry_of` gives it; a profile whose entry is none travels not at all.
template <class Profile, class EntryOf>
  requires std::invocable<const EntryOf&, const Profile&>
std::vector<ConnectionRecord> connection_records(ProtocolKind kind, const std::vector<Profile>& profiles,
                                                 const EntryOf& entry_of) {
  std::vector<ConnectionRecord> out;
  out.reserve(profiles.size());
  for (const Profile& p : profiles) {
    std::optional<std::string> fields = entry_of(p);
    if (!fields) continue;
    out.push_back(connection_record(kind, p.id, p.name, p.site, std::move(*fields)));
  }
  return out;
}

// The record an import check accepts: the record as it came, under the name its entry reads,
// with the import list's one-line summary and, when the user must act, a note.
AcceptedConnection accepted_connection(const ConnectionRecord& record, std::string name, std::string summary,
                                       std::optional<std::string> note);

}  // namespace korv
