#include "server/events/event_filter.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/subscription.hpp"

namespace ua::server {

namespace {


bool supported(FilterOperator op) {
  return op == FilterOperator::OfType || op == FilterOperator::And || op == FilterOperator::Or ||
         op == FilterOperator::Not;
}

StatusCode check_clause(const SimpleAttributeOperand& clause, const TypeTree& types) {
  const NodeId type = clause.type_definition_id.is_null() ? event_types::base : clause.type_definition_id;
  if (!types.knows(type) || !types.is_event_type(type)) return status::BadNodeIdUnknown;
  if (clause.attribute_id != 13 && clause.attribute_id != 1) return status::BadAttributeIdInvalid;
  if (clause.browse_path.empty()) return clause.attribute_id == 1 ? status::Good : status::BadBrowseNameInvalid;
  const std::span<const QualifiedName> path(clause.browse_path.data(), clause.browse_path.size());
  if (auto known = standard_event_has_field(type, path)) return *known ? status::Good : status::BadBrowseNameInvalid;
  // A type of a manager's own: its events answer what they hold.
  return status::Good;
}

bool evaluate(const ContentFilter& where, std::size_t index, const EventRecord& event, const TypeTree& types,
              int depth) {
  if (index >= where.elements.size() || depth > 64) return false;
  const auto& e = where.elements[index];
  const auto op = static_cast<FilterOperator>(e.filter_operator);
  auto element = [&](std::size_t k) -> std::optional<std::size_t> {
    if (k >= e.filter_operands.size()) return std::nullopt;
    const auto* o = e.filter_operands[k].as<ElementOperand>();
    if (!o) return std::nullopt;
    return o->index;
  };
  auto sub = [&](std::size_t k) {
    auto i = element(k);
    return i && *i > index && evaluate(where, *i, event, types, depth + 1);
  };
  switch (op) {
    case FilterOperator::OfType: {
      if (e.filter_operands.empty()) return false;
      const auto* literal = e.filter_operands[0].as<LiteralOperand>();
      const auto* type = literal ? literal->value.get<NodeId>() : nullptr;
      return type && types.is_subtype(event.event_type(), *type);
    }
    case FilterOperator::And: return sub(0) && sub(1);
    case FilterOperator::Or: return sub(0) || sub(1);
    case FilterOperator::Not: return !sub(0);
    default: return false;
  }
}

}  // namespace

EventFilterResult check_event_filter(const EventFilter& filter, const TypeTree& types, StatusCode& status) {
  EventFilterResult result;
  status = filter.select_clauses.empty() ? status::BadEventFilterInvalid : status::Good;
  for (const auto& clause : filter.select_clauses) result.select_clause_results.push_back(check_clause(clause, types));
  for (const auto& e : filter.where_clause.elements) {
    ContentFilterElementResult r;
    const auto op = static_cast<FilterOperator>(e.filter_operator);
    if (!supported(op)) r.status_code = status::BadFilterOperatorUnsupported;
    else if (op == FilterOperator::OfType &&
             (e.filter_operands.empty() || !e.filter_operands[0].as<LiteralOperand>() ||
              !e.filter_operands[0].as<LiteralOperand>()->value.get<NodeId>()))
      r.status_code = status::BadFilterOperandInvalid;
    result.where_clause_result.element_results.push_back(std::move(r));
  }
  return result;
}

bool where_passes(const ContentFilter& where, const EventRecord& event, const TypeTree& types) {
  return where.elements.empty() || evaluate(where, 0, event, types, 0);
}

Array<Variant> select_fields(const EventFilter& filter, const EventRecord& event) {
  Array<Variant> out;
  out.reserve(filter.select_clauses.size());
  for (const auto& clause : filter.select_clauses) out.push_back(event.select_field(clause));
  return out;
}

}  // namespace ua::server
