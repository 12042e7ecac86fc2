/*
 * Fills the connection value types field by field, either from separate parts or from an existing
 * record; nothing is validated here.
 */
#include "korv/connection_records.hpp"

#include <utility>

namespace korv {

ConnectionRecord connection_record(ProtocolKind kind, std::string id, std::string name, std::string site,
                                   std::string fields_json) {
  ConnectionRecord record;
  record.kind = kind;
  record.id = std::move(id);
  record.name = std::move(name);
  record.site = std::move(site);
  record.fields_json = std::move(fields_json);
  return record;
}

AcceptedConnection accepted_connection(const ConnectionRecord& record, std::string name, std::string summary,
                                       std::optional<std::string> note) {
  AcceptedConnection accepted;
  accepted.record = record;
  // Copies the whole record before the name is replaced, so the other fields carry over and the
  // caller's record stays unchanged.
  accepted.record.name = std::move(name);
  accepted.summary = std::move(summary);
  accepted.note = std::move(note);
  return accepted;
}

}  // namespace korv
