#pragma once
// The one adapter between the stack's value types and the OPC UA side's own (NodeId, Variant,
// DataValue and what they carry): the engine converts here and nowhere else.
#include <expected>
#include <string>

#include "opc/codec/values.hpp"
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

}  // namespace opc
