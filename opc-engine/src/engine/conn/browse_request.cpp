// The Browse request: the node's own record the first time, then its hierarchical children in
// the connection's NodeTable; and BrowseNodes, the children of several known nodes at once.
#include <algorithm>

#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"

namespace opc {

namespace {

constexpr AttributeId attribute_node_class = 2, attribute_browse_name = 3, attribute_display_name = 4;

const WireValue* scalar_of(const DataValue& value) { return value.value ? value.value->as_scalar() : nullptr; }

}  // namespace

// The node's own record from its BrowseName, DisplayName and NodeClass values; none when not
// one of them came back (a node the server does not know answers each with a Bad status alone).
std::optional<AddressNode> own_address_node(const NodeId& node, const std::vector<DataValue>& values) {
  if (std::none_of(values.begin(), values.end(), [](const DataValue& v) { return v.value.has_value(); }))
    return std::nullopt;
  AddressNode out;
  out.node_id = node;
  if (values.size() < 3) return out;
  if (const WireValue* v = scalar_of(values[0]))
    if (const auto* q = v->get_if<WireValue::QualifiedName>()) out.browse_name = {q->name, q->namespace_index};
  if (const WireValue* v = scalar_of(values[1]))
    if (const auto* l = v->get_if<WireValue::LocalizedText>()) out.display_name = {l->locale, l->text};
  if (const WireValue* v = scalar_of(values[2]))
    if (const auto* c = v->get_if<WireValue::Int32>()) out.node_class = node_class_from_wire(*c);
  return out;
}

asio::awaitable<void> browse_request(RequestContext context, cmd::Browse command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  ua::Session& stack = *session->session;
  const bool known = context.shared->read([&](const EngineModel& m) {
    const ConnectionRecord* r = m.find(context.conn);
    return r != nullptr && r->nodes.find(command.node) != nullptr;
  });
  if (!known) {
    std::vector<ReadPair> pairs;
    for (AttributeId attribute : {attribute_browse_name, attribute_display_name, attribute_node_class})
      pairs.emplace_back(command.node, attribute);
    auto values = co_await stack_read(stack, pairs);
    // A node the server does not know leaves no entry: tens of thousands of them (a watch list
    // made on another plant) would each hold an empty record and be read for its name.
    std::optional<AddressNode> own = values ? own_address_node(command.node, *values) : std::nullopt;
    if (own) {
      context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
        if (ConnectionRecord* r = m.find(context.conn)) {
          merge_node(r->nodes, std::move(*own));
          r->change_stamp = stamp;
        }
      });
    }
  }
  auto children = co_await browse_children(stack, command.node);
  if (!children) {
    store_failure(context, children.error());
    co_return;
  }
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    if (ConnectionRecord* r = m.find(context.conn)) {
      set_children(r->nodes, command.node, std::move(*children));
      r->change_stamp = stamp;
    }
  });
  Browsed outcome;
  outcome.node = std::move(command.node);
  store_payload(context, std::move(outcome));
}

asio::awaitable<void> browse_nodes_request(RequestContext context, cmd::BrowseNodes command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  auto found = co_await browse_children_of(*session->session, command.nodes);
  if (!found) {
    store_failure(context, found.error());
    co_return;
  }
  BrowsedNodes outcome;
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(context.conn);
    for (ChildrenOf& of : *found) {
      if (!of.children) {
        outcome.failed.emplace_back(std::move(of.node), std::move(of.children.error()));
        continue;
      }
      if (r != nullptr) set_children(r->nodes, of.node, std::move(*of.children));
      outcome.browsed.push_back(std::move(of.node));
    }
    if (r != nullptr) r->change_stamp = stamp;
  });
  store_payload(context, std::move(outcome));
}

}  // namespace opc
