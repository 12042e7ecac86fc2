#pragma once
// The OPC UA NodeClass of a node, with OPC UA's own values, and the class a wire value names.
#include <cstdint>

namespace opc {

enum class NodeClass : std::int32_t {
  Unspecified = 0,
  Object = 1,
  Variable = 2,
  Method = 4,
  ObjectType = 8,
  VariableType = 16,
  ReferenceType = 32,
  DataType = 64,
  View = 128,
};

// The eight classes a node can have.
inline constexpr NodeClass node_classes[] = {
    NodeClass::Object,       NodeClass::Variable,      NodeClass::Method,   NodeClass::ObjectType,
    NodeClass::VariableType, NodeClass::ReferenceType, NodeClass::DataType, NodeClass::View,
};

// The class an OPC UA NodeClass value (an Int32 on the wire) names; any other value, a mask of
// several classes among them, is Unspecified.
constexpr NodeClass node_class_from_wire(std::int64_t value) {
  for (NodeClass c : node_classes)
    if (static_cast<std::int64_t>(c) == value) return c;
  return NodeClass::Unspecified;
}

}  // namespace opc
