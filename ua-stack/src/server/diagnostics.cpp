/*
 * Serves a single node, the diagnostics summary, whose counters are fetched from the server facts
 * when its value is asked for. The store is built once, while `read` stands before the
 * MemoryNodeManager one and refuses the value to users without the diagnostics right.
 */
#include <mutex>

#include "ua/server/core_namespace.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

constexpr std::uint32_t summary_id = 2275;

std::shared_ptr<SharedNodeStore> diagnostics_store(const std::shared_ptr<const ServerFacts>& facts) {
  auto shared = std::make_shared<SharedNodeStore>();
  Node n;
  n.id = NodeId::numeric(summary_id);
  n.node_class = NodeClass::Variable;
  n.browse_name = QualifiedName{0, String("ServerDiagnosticsSummary")};
  n.display_name = LocalizedText{String(), String("ServerDiagnosticsSummary")};
  n.data_type = NodeId::numeric(859);
  n.references = {{NodeId::numeric(47), false, NodeId::numeric(2274)},
                  {NodeId::numeric(40), true, NodeId::numeric(2150)}};
  // A counter function that was not set counts as 0. The lambda shares ownership of the facts, so
  // they live as long as the node.
  n.value_source = [facts] {
    ServerDiagnosticsSummaryDataType s;
    s.current_session_count = facts->session_count ? facts->session_count() : 0;
    s.cumulated_session_count = facts->cumulated_session_count ? facts->cumulated_session_count() : 0;
    DataValue v;
    v.value = Variant(BuiltinType::ExtensionObject, ExtensionObject::from(s));
    v.status = status::Good;
    v.source_timestamp = now_as_date_time();
    return v;
  };
  shared->store.insert(std::move(n));
  return shared;
}

}  // namespace

DiagnosticsNodeManager::DiagnosticsNodeManager(std::shared_ptr<const ServerFacts> facts)
    : MemoryNodeManager("diagnostics", diagnostics_store(facts)) {}

bool DiagnosticsNodeManager::owns_node(const NodeId& id) const {
  std::shared_lock lock(store_->mutex);
  return store_->store.find(id) != nullptr;
}

asio::awaitable<void> DiagnosticsNodeManager::read(const RequestContext& ctx, double max_age,
                                                   TimestampsToReturn timestamps, std::span<ReadItem> items) {
  std::vector<ReadItem> allowed;
  for (auto& item : items) {
    // Only the Value attribute is guarded; the node's name, class and other attributes stay
    // readable for everybody.
    if (item.request->attribute_id == attribute::Value && !ctx.diagnostics) {
      item.result->status = status::BadUserAccessDenied;
      continue;
    }
    // The copied item still points to the caller's result, so what the base class writes arrives
    // there. `allowed` lives in the coroutine frame and therefore outlasts the co_await below.
    allowed.push_back(item);
  }
  co_await MemoryNodeManager::read(ctx, max_age, timestamps, allowed);
}

}  // namespace ua::server
