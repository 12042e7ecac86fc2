/*
 * Converts node ids between namespace index and namespace URI using a table whose positions are
 * the indexes.
 */
#include "opc/nodeid/namespace_table.hpp"

namespace opc {

std::expected<ExpandedNodeId, NodeIdError> to_nsu_form(NamespaceTable table, const NodeId& node) {
  // Namespace 0 stays without a URI, even if the table is empty.
  if (node.namespace_index == 0) return ExpandedNodeId{std::nullopt, node, 0};
  if (node.namespace_index >= table.size()) {
    NodeIdError e;
    e.kind = NodeIdError::Kind::NamespaceIndexNotInTable;
    e.index = node.namespace_index;
    return std::unexpected(e);
  }
  ExpandedNodeId out{table[node.namespace_index], node, 0};
  // The URI now names the namespace, so the index is cleared.
  out.node.namespace_index = 0;
  return out;
}

std::expected<NodeId, NodeIdError> resolve_nsu(NamespaceTable table, const ExpandedNodeId& node) {
  NodeIdError e;
  if (node.server_index != 0) {
    e.kind = NodeIdError::Kind::ServerIndexNotLocal;
    e.index = node.server_index;
    return std::unexpected(e);
  }
  if (!node.namespace_uri) {
    // Without a URI the index itself must be 0 or in the table.
    if (node.node.namespace_index == 0 || node.node.namespace_index < table.size()) return node.node;
    e.kind = NodeIdError::Kind::NamespaceIndexNotInTable;
    e.index = node.node.namespace_index;
    return std::unexpected(e);
  }
  // The bound keeps the cast to 16 bits lossless; of duplicate URIs the lowest index wins.
  for (std::size_t i = 0; i < table.size() && i <= 0xFFFF; ++i) {
    if (table[i] == *node.namespace_uri) return NodeId{static_cast<std::uint16_t>(i), node.node.identifier};
  }
  e.kind = NodeIdError::Kind::NamespaceUriNotInTable;
  e.uri = *node.namespace_uri;
  return std::unexpected(e);
}

}  // namespace opc
