#pragma once
// The engine's copy of the browsed part of a server's address space: one AddressNode per
// NodeId, with its names, class, type definition and hierarchical children.
#include <cstdint>
#include <optional>
#include <string>
#include <functional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "opc/engine/node_class.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

struct NodeName {
  std::optional<std::string> name;
  std::uint16_t namespace_index = 0;
  friend bool operator==(const NodeName&, const NodeName&) = default;
};
struct NodeDisplayName {
  std::optional<std::string> locale;
  std::optional<std::string> text;
  friend bool operator==(const NodeDisplayName&, const NodeDisplayName&) = default;
};

struct AddressNode {
  std::vector<NodeId> children;  // in the server's order; empty until browsed
  NodeName browse_name;
  NodeDisplayName display_name;
  NodeId node_id;
  NodeClass node_class = NodeClass::Unspecified;
  std::optional<NodeId> type_definition;
  bool browsed = false;
  friend bool operator==(const AddressNode&, const AddressNode&) = default;
};

// Namespace, identifier kind and identifier value, inline so that every holder of a table can
// copy it without the node-id text library.
struct NodeIdHash {
  std::size_t operator()(const NodeId& node) const noexcept {
    std::size_t h = std::hash<std::size_t>{}(node.identifier.index() * 65536 + node.namespace_index);
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    if (const auto* n = std::get_if<0>(&node.identifier)) mix(std::hash<std::uint32_t>{}(*n));
    else if (const auto* t = std::get_if<1>(&node.identifier)) mix(std::hash<std::string>{}(*t));
    else if (const auto* g = std::get_if<2>(&node.identifier)) {
      mix(g->data1);
      mix(std::size_t{g->data2} << 16 | g->data3);
      for (auto b : g->data4) mix(b);
    } else {
      for (auto b : std::get<3>(node.identifier)) mix(b);
    }
    return h;
  }
};

struct NodeTable {
  std::unordered_map<NodeId, AddressNode, NodeIdHash> nodes;
  std::uint64_t change_counter = 0;

  const AddressNode* find(const NodeId& node) const {
    auto it = nodes.find(node);
    return it == nodes.end() ? nullptr : &it->second;
  }
};

// Puts the node in: a new entry as it is; a known one takes the new names and class, and the
// type definition only when the new one has it; its children and browsed flag stay.
void merge_node(NodeTable& table, AddressNode node);
// A browsed node's children: merged in order, then the parent's list replaced and marked browsed
// (a blank parent entry is made when it has none).
void set_children(NodeTable& table, const NodeId& parent, std::vector<AddressNode> children);

}  // namespace opc
