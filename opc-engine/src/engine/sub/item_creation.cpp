// Monitored items brought to life: created on the server in chunks of its
// MaxMonitoredItemsPerCall, then labelled and typed from their nodes' DisplayName and DataType,
// read in chunks of its MaxNodesPerRead.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/sub/sub.hpp"
#include "korv/log.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

namespace {

constexpr std::size_t default_chunk = 1000;
constexpr std::uint32_t value_attribute = 13;
constexpr std::uint32_t max_monitored_items_per_call = 11714;
constexpr std::uint32_t max_nodes_per_read = 11705;

// A server capability's UInt32 (OperationLimits), read once: 0 when the server gives none.
asio::awaitable<std::optional<std::uint32_t>> read_limit(ua::Session& session, std::uint32_t node) {
  const std::vector<ReadPair> pairs{{NodeId{0, std::uint32_t{node}}, AttributeId{13}}};
  auto read = co_await stack_read(session, pairs);
  if (!read) co_return std::nullopt;
  std::uint32_t n = 0;
  if (!read->empty() && read->front().value)
    if (const WireValue* w = read->front().value->as_scalar())
      if (const auto* v = w->get_if<WireValue::UInt32>()) n = *v;
  co_return n;
}

// A node met through a pointer, hashed and compared by the node it points to.
struct NodeRefHash {
  std::size_t operator()(const NodeId* node) const noexcept { return NodeIdHash{}(*node); }
};
struct NodeRefEqual {
  bool operator()(const NodeId* a, const NodeId* b) const noexcept { return *a == *b; }
};

ua::MonitoredItemCreateRequest create_request(const ItemRequest& request) {
  ua::MonitoredItemCreateRequest r;
  r.item_to_monitor.node_id = to_stack_node_id(request.node);
  r.item_to_monitor.attribute_id = value_attribute;
  r.monitoring_mode = ua::MonitoringMode::Reporting;
  r.requested_parameters.client_handle = request.handle.value;
  r.requested_parameters.sampling_interval = request.sampling_ms;
  r.requested_parameters.queue_size = request.queue_size;
  r.requested_parameters.discard_oldest = true;
  return r;
}

// Reads i=11714 once per task: its UInt32, 0 for anything else; 1000 when the read fails.
asio::awaitable<std::size_t> settle_chunk_size(SubscriptionTaskContext& context, ua::Session& session) {
  const std::optional<std::uint32_t> limit = co_await read_limit(session, max_monitored_items_per_call);
  if (!limit) co_return default_chunk;
  const std::uint32_t n = *limit;
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    if (ConnectionRecord* r = m.find(context.conn)) {
      r->max_monitored_items_per_call = n;
      r->change_stamp = stamp;
    }
  });
  co_return n == 0 ? default_chunk : n;
}

}  // namespace

asio::awaitable<void> create_items(SubscriptionTaskContext& context, ua::Session& session, SubId sub,
                                   std::uint32_t server_id, const std::vector<ItemRequest>& requests) {
  if (!context.chunk_size) context.chunk_size = co_await settle_chunk_size(context, session);
  const std::size_t chunk = *context.chunk_size;
  for (std::size_t first = 0; first < requests.size(); first += chunk) {
    const std::size_t last = std::min(requests.size(), first + chunk);
    ua::CreateMonitoredItemsRequest call;
    call.subscription_id = server_id;
    call.timestamps_to_return = ua::TimestampsToReturn::Both;
    call.items_to_create.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) call.items_to_create.push_back(create_request(requests[i]));
    auto response = co_await session.create_monitored_items(std::move(call));
    if (!response) {
      const EngineError error = stack_error(response.error());
      const SubscriptionState failed{SubscriptionState::Failed, failure_status(error)};
      write_subscription(*context.shared, context.conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
        for (std::size_t i = first; i < last; ++i)
          if (ItemRecord* item = s.item(requests[i].handle)) {
            item->state = failed;
            s.stamp_item(*item, stamp);
          }
        s.version = stamp;
      });
      report_sub_error(*context.shared, context.conn, error);
      continue;
    }
    const auto& results = response->results;
    write_subscription(*context.shared, context.conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
      for (std::size_t i = first; i < last && i - first < results.size(); ++i) {
        ItemRecord* item = s.item(requests[i].handle);
        if (item == nullptr) continue;
        const ua::MonitoredItemCreateResult& result = results[i - first];
        if (result.status_code & 0x80000000u) {
          item->state = {SubscriptionState::Failed, result.status_code};
        } else {
          item->server_item_id = result.monitored_item_id;
          item->revised = ItemRecord::Revised{result.revised_sampling_interval, result.revised_queue_size};
          item->state = {SubscriptionState::Active, 0};
        }
        s.stamp_item(*item, stamp);
      }
      s.version = stamp;
    });
  }
}

AttributeTargets attribute_targets(std::vector<ItemRequest> requests) {
  AttributeTargets out;
  out.items.reserve(requests.size());
  std::unordered_map<const NodeId*, std::uint32_t, NodeRefHash, NodeRefEqual> seen;
  seen.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto [at, added] = seen.try_emplace(&requests[i].node, static_cast<std::uint32_t>(out.nodes.size()));
    if (added) out.nodes.push_back(requests[i].handle);
    out.items.push_back({requests[i].handle, at->second, requests[i].display_name.has_value()});
  }
  return out;
}

namespace {

// The nodes of `targets` from `first` to `last`, each copied from the record of the item that
// names it first, with their positions in `targets.nodes`: the ones whose item is gone are left out.
struct ReadNodes {
  std::vector<NodeId> nodes;
  std::vector<std::size_t> positions;
};
ReadNodes read_nodes(const EngineShared& shared, ConnId conn, SubId sub, const AttributeTargets& targets,
                     std::size_t first, std::size_t last) {
  ReadNodes out;
  out.nodes.reserve(last - first);
  out.positions.reserve(last - first);
  shared.read([&](const EngineModel& m) {
    const ConnectionRecord* r = m.find(conn);
    const SubscriptionRecord* s = r ? r->find_subscription(sub) : nullptr;
    if (s == nullptr) return;
    for (std::size_t i = first; i < last; ++i) {
      if (const ItemRecord* item = s->item(targets.nodes[i])) {
        out.nodes.push_back(item->node);
        out.positions.push_back(i);
      }
    }
  });
  return out;
}

}  // namespace

asio::awaitable<void> read_item_attributes(SubscriptionTaskContext& context, ua::Session& session, SubId sub,
                                           AttributeTargets targets) {
  // A plant-sized list names a hundred thousand distinct nodes, most of them with a string id:
  // each Read's are copied from the items' records as it is made, never all at once.
  const std::size_t node_count = targets.nodes.size();
  if (node_count == 0) co_return;
  // A server refuses a Read of more nodes than its MaxNodesPerRead (Bad_TooManyOperations):
  // node-opcua's allows 10,000, which a list of 5,000 items passes with its two attributes each.
  if (!context.read_chunk) context.read_chunk = (co_await read_limit(session, max_nodes_per_read)).value_or(0);
  // Whole nodes to a Read, so that a node's name and type come in one answer.
  const std::size_t per_read = *context.read_chunk == 0 ? node_count : std::max<std::size_t>(1, *context.read_chunk / 2);
  // Two values a node, DisplayName then DataType, in the nodes' order; only the nodes that gave
  // one are kept (a list made on another plant names tens of thousands that give neither).
  struct Attributes {
    std::optional<std::string> display;
    SharedNodeId data_type;
  };
  std::unordered_map<std::size_t, Attributes> found;  // by position in `targets.nodes`
  // A plant has a handful of DataTypes: each is held once, whatever the number of its items.
  std::unordered_map<NodeId, SharedNodeId, NodeIdHash> types;
  auto take = [&](std::size_t node_at, bool display, const DataValue& value) {
    const WireValue* w = value.value ? value.value->as_scalar() : nullptr;
    if (w == nullptr) return;
    if (display) {
      if (const auto* text = w->get_if<WireValue::LocalizedText>(); text && text->text) found[node_at].display = text->text;
    } else if (const auto* id = w->get_if<WireValue::NodeId>()) {
      SharedNodeId& type = types[*id];
      if (!type) type = SharedNodeId(*id);
      found[node_at].data_type = type;
    }
  };
  // Each chunk's pairs a Read's worth at a time (the Reads stay those of the whole chunk: 500
  // pairs from its start). A failed Read leaves the rest unread; the values read before it still
  // name and type their items.
  constexpr std::size_t nodes_per_read = read_chunk / 2;
  std::vector<ReadPair> pairs;
  bool failed = false;
  for (std::size_t first = 0; first < node_count && !failed; first += per_read) {
    const std::size_t last = std::min(node_count, first + per_read);
    for (std::size_t from = first; from < last && !failed; from += nodes_per_read) {
      const std::size_t to = std::min(last, from + nodes_per_read);
      const ReadNodes read_now = read_nodes(*context.shared, context.conn, sub, targets, from, to);
      if (read_now.nodes.empty()) continue;
      pairs.clear();
      for (const NodeId& node : read_now.nodes) {
        pairs.emplace_back(node, AttributeId{4});
        pairs.emplace_back(node, AttributeId{14});
      }
      auto read = co_await stack_read_each(session, pairs, [&](std::size_t i, DataValue value) {
        take(read_now.positions[i / 2], i % 2 == 0, value);
      });
      if (!read) {
        korv::log_debug(sub_target, "reading item attributes failed", {{"error", read.error().message}});
        failed = true;
      }
    }
  }
  if (found.empty()) co_return;
  write_subscription(*context.shared, context.conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    for (const AttributeTargets::Item& target : targets.items) {
      auto it = found.find(target.node);
      if (it == found.end()) continue;
      ItemRecord* item = s.item(target.handle);
      if (item == nullptr) continue;
      if (!target.named && it->second.display) item->label = *it->second.display;
      if (it->second.data_type) item->data_type = it->second.data_type;
      s.stamp_item(*item, stamp);
    }
    s.version = stamp;
  });
}

}  // namespace opc
