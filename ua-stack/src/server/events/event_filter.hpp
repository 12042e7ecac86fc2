#pragma once
// The server's reading of an EventFilter: the check of its select clauses against the type
// tree, with a result per clause and per where element, and the select clauses' values.
#include "server/events/where_clause.hpp"
#include "ua/server/event_record.hpp"
#include "ua/server/type_tree.hpp"

namespace ua::server {

// The filter's result; `status` is Bad_EventFilterInvalid when it has no select clauses, and
// otherwise what `where_clause_status` gives for its where clause.
EventFilterResult check_event_filter(const EventFilter& filter, const TypeTree& types, StatusCode& status);
// The select clauses' values for one event.
Array<Variant> select_fields(const EventFilter& filter, const EventRecord& event);

}  // namespace ua::server
