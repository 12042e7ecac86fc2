#pragma once
// The stack's own node managers: namespace 0 from its table, with the Server object's live
// values, and "diagnostics", which serves the diagnostics summary to users allowed to read it.
#include <functional>
#include <memory>

#include "ua/server/memory_node_manager.hpp"
#include "ua/server/settings.hpp"

namespace ua::server {

// What the core and diagnostics managers read of the running server.
struct ServerFacts {
  ServerSettings settings;
  DateTime start_time = 0;
  std::function<std::uint32_t()> session_count;
  std::function<std::uint32_t()> cumulated_session_count;
};

class CoreNodeManager : public MemoryNodeManager {
 public:
  CoreNodeManager(const ServerContext& context, std::shared_ptr<const ServerFacts> facts);
  // Only the namespace-0 nodes of its table.
  bool owns_node(const NodeId& id) const override;
};

class DiagnosticsNodeManager : public MemoryNodeManager {
 public:
  DiagnosticsNodeManager(std::shared_ptr<const ServerFacts> facts);
  bool owns_node(const NodeId& id) const override;
  asio::awaitable<void> read(const RequestContext& ctx, double max_age, TimestampsToReturn timestamps,
                             std::span<ReadItem> items) override;
};

}  // namespace ua::server
