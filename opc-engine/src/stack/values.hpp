#pragma once
// The one adapter between the stack's value types and the OPC UA side's own (NodeId, Variant,
// DataValue and what they carry): the engine converts here and nowhere else.
#include <expected>
#include <string>

#include "opc/codec/values.hpp"
#include "opc/engine/failure.hpp"
#include "opc/nodeid/node_id.hpp"
#include "ua/types/builtins.hpp"

namespace opc {

NodeId from_stack(const ua::NodeId& node);
ua::NodeId to_stack_node_id(const NodeId& node);
ExpandedNodeId from_stack(const ua::ExpandedNodeId& node);
ua::ExpandedNodeId to_stack(const ExpandedNodeId& node);

VariantValue from_stack(const ua::Variant& value);
DataValue from_stack(const ua::DataValue& value);

// A decoded structure has no binary body to send: "the value holds a decoded {type} structure,
// which cannot be sent".
std::expected<ua::Variant, std::string> to_stack(const VariantValue& value);
std::expected<ua::DataValue, std::string> to_stack(const DataValue& value);

// What the engine sends (a written value, a method's inputs): the scalar kinds a user can type,
// arrays through the stack's checked constructor. Refusals: "the engine cannot send a {type}
// value" (Bad_NotSupported) and the stack's array texts (Bad_InvalidArgument).
std::expected<ua::Variant, EngineError> value_to_variant(const VariantValue& value);
std::expected<ua::Variant, EngineError> scalar_to_variant(const WireValue& value);

}  // namespace opc
