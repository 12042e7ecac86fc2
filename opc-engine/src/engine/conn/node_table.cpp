// The NodeTable's merge rules.
#include "opc/engine/node_table.hpp"

namespace opc {

// Adds nodes to the table or refreshes them, counting each change. Refreshing a known node leaves
// its children and browsed flag alone, so browsing its parent again does not lose them.
void merge_node(NodeTable& table, AddressNode node) {
  ++table.change_counter;
  // The code below relies on try_emplace leaving node unmoved when the key exists.
  auto [it, inserted] = table.nodes.try_emplace(node.node_id, std::move(node));
  if (inserted) return;
  AddressNode& known = it->second;
  known.browse_name = std::move(node.browse_name);
  known.display_name = std::move(node.display_name);
  known.node_class = node.node_class;
  if (node.type_definition) known.type_definition = std::move(node.type_definition);
}

void set_children(NodeTable& table, const NodeId& parent, std::vector<AddressNode> children) {
  ++table.change_counter;
  std::vector<NodeId> ids;
  ids.reserve(children.size());
  // The ids are copied before the next loop moves the children away.
  for (const auto& child : children) ids.push_back(child.node_id);
  for (auto& child : children) merge_node(table, std::move(child));
  auto [it, inserted] = table.nodes.try_emplace(parent);
  if (inserted) it->second.node_id = parent;
  it->second.children = std::move(ids);
  it->second.browsed = true;
}

}  // namespace opc
