#pragma once
// A fake engine for the front end's step tests: the shared model built by hand, and a port that
// collects the commands posted with ids from real counters.
#include <memory>
#include <utility>
#include <vector>

#include "opc/engine/outcomes.hpp"
#include "opc/engine/shared.hpp"
#include "actions/session_drive.hpp"

namespace opc::ui::testing {

struct FakeEngine {
  EngineModel model;
  EngineIdCounters ids;
  std::vector<OpcEngineCommand> posted;
  EnginePort port{[this](OpcEngineCommand c) { posted.push_back(std::move(c)); }, &ids};

  ConnectionRecord& connection(std::uint32_t conn, std::uint32_t state = state_connected) {
    ConnectionRecord record;
    record.conn = ConnId{conn};
    record.state = state;
    model.connections.push_back(std::move(record));
    return model.connections.back();
  }
  // Stores an answer as the engine does: only the latest `model.result_limit` answers are kept,
  // the oldest going first.
  void answer(RequestId request, std::shared_ptr<const RequestPayload> payload) {
    store(request, RequestOutcome{std::move(payload)});
  }
  void fail(RequestId request, std::string message = "Bad_NodeIdUnknown") {
    EngineError error;
    error.message = std::move(message);
    store(request, RequestOutcome{OutcomeFailed{error}});
  }
  void store(RequestId request, RequestOutcome outcome) {
    while (!model.result_order.empty() && model.result_order.size() >= model.result_limit) {
      model.results.erase(model.result_order.front());
      model.result_order.pop_front();
    }
    model.result_order.push_back(request);
    model.results.insert_or_assign(request, ResultEntry{std::move(outcome), ConnId{1}, Stamp{}});
  }
  template <class C>
  std::vector<C> taken() {
    std::vector<C> out;
    for (auto& c : posted)
      if (auto* x = std::get_if<C>(&c)) out.push_back(*x);
    return out;
  }
  void clear() { posted.clear(); }
};

// A node the engine's browse cache knows: its class, and its children once browsed.
inline void cache_node(ConnectionRecord& record, const NodeId& node, NodeClass node_class,
                       std::optional<std::vector<NodeId>> children = std::nullopt, std::string browse_name = {}) {
  AddressNode& entry = record.nodes.nodes[node];
  entry.node_id = node;
  entry.node_class = node_class;
  if (!browse_name.empty()) entry.browse_name.name = browse_name;
  if (children) {
    entry.children = *children;
    entry.browsed = true;
  }
  ++record.nodes.change_counter;
}

inline std::shared_ptr<const RequestPayload> read_values(std::vector<AttributeValue> values) {
  auto read = std::make_shared<ReadValues>();
  read->values = std::move(values);
  return read;
}

inline AttributeValue attribute(const NodeId& node, AttributeId id, VariantValue value) {
  AttributeValue v;
  v.node = node;
  v.attribute = id;
  v.value.value = std::move(value);
  return v;
}

}  // namespace opc::ui::testing
