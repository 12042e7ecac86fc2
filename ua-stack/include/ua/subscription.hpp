#pragma once
// What a subscription's owner gives the stack (the callback that receives its notification
// messages) and the pieces of an event filter: operators, operands and select clauses.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ua/types/generated.hpp"

namespace ua {

// Receives every NotificationMessage of one subscription (data changes, events, status
// changes and keep-alives) whole, in the order received, on the session's io_context. A
// keep-alive has no NotificationData and carries the sequence number of the next message. The
// message may be consumed (moved from); the stack does not look at it again.
class SubscriptionCallback {
 public:
  virtual ~SubscriptionCallback() = default;
  virtual void on_notification(std::uint32_t subscription_id, NotificationMessage& message) = 0;
};

// The filter operators of a ContentFilterElement, with their standard values.
enum class FilterOperator : std::int32_t {
  Equals = 0,
  IsNull = 1,
  GreaterThan = 2,
  LessThan = 3,
  GreaterThanOrEqual = 4,
  LessThanOrEqual = 5,
  Like = 6,
  Not = 7,
  Between = 8,
  InList = 9,
  And = 10,
  Or = 11,
  Cast = 12,
  InView = 13,
  OfType = 14,
  RelatedTo = 15,
  BitwiseAnd = 16,
  BitwiseOr = 17,
};

// One element of a where clause: the operator and its operands, each an ExtensionObject
// holding a LiteralOperand, ElementOperand, AttributeOperand or SimpleAttributeOperand.
ContentFilterElement filter_element(FilterOperator op, std::vector<ExtensionObject> operands);
// A select clause or operand: `attribute_id` of the node reached from an instance of
// `type_definition` by the browse path (QualifiedNames; empty for the instance itself).
SimpleAttributeOperand simple_attribute(NodeId type_definition, std::vector<QualifiedName> browse_path,
                                        std::uint32_t attribute_id = 13);
// A where clause that admits events of any of `types` (and their subtypes): OfType elements
// joined by an Or chain, the first element being the Or that heads it.
ContentFilter of_any_type(const std::vector<NodeId>& types);

}  // namespace ua
