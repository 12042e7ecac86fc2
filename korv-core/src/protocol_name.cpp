/*
 * Looks up the names of a protocol kind in the shared protocols table, with one accessor for each
 * name column.
 */
#include "korv/protocol_name.hpp"

#include "korv/protocols.hpp"

namespace korv {
namespace {

const ProtocolNames* names_of(ProtocolKind kind) {
  for (const ProtocolNames& p : protocols)
    if (p.kind == kind) return &p;
  // A kind without a row gives null, which the accessors turn into an empty view, so callers
  // cannot tell it from an empty name.
  return nullptr;
}

}  // namespace

std::string_view protocol_name(ProtocolKind kind) {
  const ProtocolNames* n = names_of(kind);
  return n ? n->name : std::string_view();
}

std::string_view protocol_short_name(ProtocolKind kind) {
  const ProtocolNames* n = names_of(kind);
  return n ? n->short_name : std::string_view();
}

std::string_view protocol_folder_name(ProtocolKind kind) {
  const ProtocolNames* n = names_of(kind);
  return n ? n->folder : std::string_view();
}

std::string_view protocol_front_end_name(ProtocolKind kind) {
  const ProtocolNames* n = names_of(kind);
  return n ? n->front_end : std::string_view();
}

}  // namespace korv
