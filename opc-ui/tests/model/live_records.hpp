#pragma once
// Engine records as the live model's tests make them: an address node browsed with its
// children, put into a connection's node table, and a subscription item with a value.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "opc/engine/shared.hpp"

namespace opc::ui::test_records {

inline AddressNode node(const NodeId& id, std::string name, NodeClass cls = NodeClass::Object,
                        std::vector<NodeId> children = {}, std::optional<NodeId> type = std::nullopt) {
  AddressNode n;
  n.node_id = id;
  n.browse_name = {name, id.namespace_index};
  n.display_name.text = name;
  n.node_class = cls;
  n.children = std::move(children);
  n.type_definition = std::move(type);
  n.browsed = true;
  return n;
}

inline void put(ConnectionRecord& r, AddressNode n) {
  const NodeId id = n.node_id;
  r.nodes.nodes[id] = std::move(n);
  ++r.nodes.change_counter;
}

// An item on `n` named `label`, with `value` as its first update when given.
inline ItemRecord item(std::uint32_t handle, const NodeId& n, std::string label, std::optional<VariantValue> value,
                       std::uint64_t version = 1) {
  ItemRecord i;
  i.handle = ItemHandle{handle};
  i.node = n;
  i.label = std::move(label);
  i.sampling_ms = 100;
  if (value) {
    i.value.value = std::move(value);
    i.updates = 1;
  }
  i.version = version;
  return i;
}

}  // namespace opc::ui::test_records
