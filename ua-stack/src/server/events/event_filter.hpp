#pragma once
// The server's reading of an EventFilter: the check of its select clauses against the type
// tree, with a result per clause and per where element, and the where clause's evaluation.
#include "ua/server/event_record.hpp"
#include "ua/server/type_tree.hpp"

namespace ua::server {

// The filter's result; `status` is Bad_EventFilterInvalid when it has no select clauses.
EventFilterResult check_event_filter(const EventFilter& filter, const TypeTree& types, StatusCode& status);
// Whether the event passes the where clause (an empty one passes everything). OfType, And, Or
// and Not are evaluated; any other operator does not pass.
bool where_passes(const ContentFilter& where, const EventRecord& event, const TypeTree& types);
// The select clauses' values for one event.
Array<Variant> select_fields(const EventFilter& filter, const EventRecord& event);

}  // namespace ua::server
