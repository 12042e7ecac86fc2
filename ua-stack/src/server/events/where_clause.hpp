#pragma once
// The where clause of an event filter: the check of its elements when an item is made, and its
// evaluation against one event. Evaluated: Equals, IsNull, the four comparisons, Like, Not,
// Between, InList, And, Or, Cast, OfType, BitwiseAnd and BitwiseOr; InView and RelatedTo are not.
#include "ua/server/event_record.hpp"
#include "ua/server/type_tree.hpp"

namespace ua::server {

// A result per element: Bad_FilterOperatorInvalid for an unknown operator,
// Bad_FilterOperatorUnsupported for one the server does not evaluate,
// Bad_FilterOperandCountMismatch, or Bad_FilterOperandInvalid with the operands' own codes.
ContentFilterResult check_where_clause(const ContentFilter& where);
// The status an item whose where clause was checked as `result` fails with, Good when none:
// Bad_MonitoredItemFilterUnsupported when an operator is not evaluated, otherwise
// Bad_MonitoredItemFilterInvalid for any other bad element.
StatusCode where_clause_status(const ContentFilterResult& result);
// Whether the event passes the where clause: an empty one passes everything, otherwise its
// first element must evaluate to true (a null, as from a field the event lacks, does not pass).
bool where_passes(const ContentFilter& where, const EventRecord& event, const TypeTree& types);

}  // namespace ua::server
