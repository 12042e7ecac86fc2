#pragma once
// Conversions between the namespace-index form and the namespace-URI form of a node through a
// session's namespace table (its NamespaceArray: the URI at each namespace index).
#include <expected>
#include <span>
#include <string>

#include "opc/nodeid/node_id.hpp"

namespace opc {

using NamespaceTable = std::span<const std::string>;

// The URI form of a node: namespace 0 stays as it is (no URI), any other index is replaced
// by its URI with the namespace set to 0.
std::expected<ExpandedNodeId, NodeIdError> to_nsu_form(NamespaceTable table, const NodeId& node);
// The index form of an expanded node for this session.
std::expected<NodeId, NodeIdError> resolve_nsu(NamespaceTable table, const ExpandedNodeId& node);

}  // namespace opc
