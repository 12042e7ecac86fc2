/*
 * Checks an event filter before use and later picks its fields out of single events. Both
 * functions go through the select clauses in order and give one entry per clause, so results and
 * values line up with the request by position.
 */
#include "server/events/event_filter.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/subscription.hpp"

namespace ua::server {

namespace {

// The first failing test decides: type, then attribute, then path. A null type stands for the base
// event type.
StatusCode check_clause(const SimpleAttributeOperand& clause, const TypeTree& types) {
  const NodeId type = clause.type_definition_id.is_null() ? event_types::base : clause.type_definition_id;
  if (!types.knows(type) || !types.is_event_type(type)) return status::BadNodeIdUnknown;
  if (clause.attribute_id != 13 && clause.attribute_id != 1) return status::BadAttributeIdInvalid;
  // Without a path there is no field to name, so only attribute 1 is accepted.
  if (clause.browse_path.empty()) return clause.attribute_id == 1 ? status::Good : status::BadBrowseNameInvalid;
  const std::span<const QualifiedName> path(clause.browse_path.data(), clause.browse_path.size());
  if (auto known = standard_event_has_field(type, path)) return *known ? status::Good : status::BadBrowseNameInvalid;
  // A type of a manager's own: its events answer what they hold.
  return status::Good;
}

}  // namespace

EventFilterResult check_event_filter(const EventFilter& filter, const TypeTree& types, StatusCode& status) {
  EventFilterResult result;
  status = filter.select_clauses.empty() ? status::BadEventFilterInvalid : status::Good;
  for (const auto& clause : filter.select_clauses) result.select_clause_results.push_back(check_clause(clause, types));
  result.where_clause_result = check_where_clause(filter.where_clause);
  // The where clause is checked in any case, but its status must not replace the error for missing
  // select clauses. A bad select clause shows only in its own result.
  if (status == status::Good) status = where_clause_status(result.where_clause_result);
  return result;
}

Array<Variant> select_fields(const EventFilter& filter, const EventRecord& event) {
  Array<Variant> out;
  out.reserve(filter.select_clauses.size());
  for (const auto& clause : filter.select_clauses) out.push_back(event.select_field(clause));
  return out;
}

}  // namespace ua::server
