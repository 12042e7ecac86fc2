// The monitored item services: the items go as given, the results come back in request order.
#include "subscription/result_count.hpp"
#include "ua/session.hpp"

namespace ua {

// Sends the three monitored item calls through counted_call, which fails a response whose results
// do not match the request's item count, and builds the pieces of an event filter. The calls are
// not coroutines themselves: they hand back the awaitable of counted_call, with the request moved
// into it. The filter helpers touch no session, and of_any_type builds on filter_element.
asio::awaitable<std::expected<CreateMonitoredItemsResponse, Error>> Session::create_monitored_items(
    CreateMonitoredItemsRequest request, CallOptions options) {
  // Read before the move: argument evaluation order is unspecified, so a size() inside the call
  // could see an already emptied request.
  const auto count = request.items_to_create.size();
  return counted_call<CreateMonitoredItemsResponse>(*this, std::move(request), count, "items", options);
}

asio::awaitable<std::expected<ModifyMonitoredItemsResponse, Error>> Session::modify_monitored_items(
    ModifyMonitoredItemsRequest request, CallOptions options) {
  const auto count = request.items_to_modify.size();
  return counted_call<ModifyMonitoredItemsResponse>(*this, std::move(request), count, "items", options);
}

asio::awaitable<std::expected<DeleteMonitoredItemsResponse, Error>> Session::delete_monitored_items(
    DeleteMonitoredItemsRequest request, CallOptions options) {
  const auto count = request.monitored_item_ids.size();
  return counted_call<DeleteMonitoredItemsResponse>(*this, std::move(request), count, "items", options);
}

ContentFilterElement filter_element(FilterOperator op, std::vector<ExtensionObject> operands) {
  ContentFilterElement e;
  e.filter_operator = static_cast<std::int32_t>(op);
  e.filter_operands = Array<ExtensionObject>(std::move(operands));
  return e;
}

SimpleAttributeOperand simple_attribute(NodeId type_definition, std::vector<QualifiedName> browse_path,
                                        std::uint32_t attribute_id) {
  SimpleAttributeOperand o;
  o.type_definition_id = std::move(type_definition);
  o.browse_path = Array<QualifiedName>(std::move(browse_path));
  o.attribute_id = attribute_id;
  return o;
}

// A right-leaning Or chain: for [T1, T2, T3] the elements are 0 Or(1, 2), 1 OfType T1,
// 2 Or(3, 4), 3 OfType T2, 4 OfType T3.
ContentFilter of_any_type(const std::vector<NodeId>& types) {
  // No types give a filter without elements, and a single type gives one OfType with no Or.
  ContentFilter filter;
  auto of_type = [](const NodeId& t) {
    LiteralOperand literal;
    literal.value = Variant(BuiltinType::NodeId, t);
    return filter_element(FilterOperator::OfType, {ExtensionObject::from(std::move(literal))});
  };
  for (std::size_t k = 0; k < types.size(); ++k) {
    // The last type stands alone as the right operand of the Or before it, so n types make 2n - 1
    // elements.
    if (k + 1 == types.size()) {
      filter.elements.push_back(of_type(types[k]));
      break;
    }
    // The Or's own index, taken before it is pushed. Its operands point forward: for k = 1, i is
    // 2, so they name 3 (this type) and 4 (the rest of the chain).
    const auto i = static_cast<std::uint32_t>(filter.elements.size());
    filter.elements.push_back(filter_element(
        FilterOperator::Or, {ExtensionObject::from(ElementOperand{i + 1}), ExtensionObject::from(ElementOperand{i + 2})}));
    filter.elements.push_back(of_type(types[k]));
  }
  return filter;
}

}  // namespace ua
