#pragma once
// The node manager "korvel-sim": the plant and DI namespaces over an in-memory node store, with
// the plant's own Call, Write and HistoryRead, and the one-shot builder the server runs.
#include <map>
#include <memory>
#include <span>
#include <string>

#include "opc/engine/sim/address_space.hpp"
#include "ua/server/memory_node_manager.hpp"

namespace opc::sim {

class PlantNodeManager final : public ua::server::MemoryNodeManager {
 public:
  PlantNodeManager(PlantBuild build, std::shared_ptr<ua::server::SharedNodeStore> space);

  // True exactly for the namespaces the build registered.
  bool owns_node(const ua::NodeId& id) const override;
  std::string name() const override { return "korvel-sim"; }
  bool owns_server_events() const override { return false; }
  bool handle_new_node(const ua::NodeId&) const override { return false; }
  // The plant URI at 2 and DI at 3, for every user.
  std::vector<ua::server::NamespaceDescription> namespaces_for_user(const ua::server::RequestContext&) const override;

  // The stack's Read, with a variable value's ServerTimestamp as the plant wrote it (the time
  // of the value, hours old for the pumps' Running flags) instead of the time of the read.
  asio::awaitable<void> read(const ua::server::RequestContext& ctx, double max_age, ua::TimestampsToReturn timestamps,
                             std::span<ua::server::ReadItem> items) override;
  asio::awaitable<void> write(const ua::server::RequestContext& ctx, std::span<ua::server::WriteItem> items) override;
  asio::awaitable<void> call(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items) override;
  asio::awaitable<void> history_read_raw_modified(const ua::server::RequestContext& ctx,
                                                  const ua::ReadRawModifiedDetails& details,
                                                  const ua::server::HistoryRequest& request,
                                                  std::span<ua::server::HistoryItem> items) override;
  asio::awaitable<void> history_read_processed(const ua::server::RequestContext& ctx,
                                               const ua::ReadProcessedDetails& details,
                                               const ua::server::HistoryRequest& request,
                                               std::span<ua::server::HistoryItem> items) override;

  PlantModel& model() const { return *model_; }
  const MethodTable& methods() const { return methods_; }
  std::uint64_t node_count() const { return node_count_; }
  ua::server::SharedNodeStore& address_space() const { return *store_; }
  // The stack's data-change entry point, once the server is built (null before).
  ua::server::SubscriptionNotifier* notifier() const { return context_.notifier.get(); }
  // Runs the server's standard checks of a call, then the plant's handler, item by item.
  void call_items(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items);

 private:
  std::shared_ptr<PlantModel> model_;
  MethodTable methods_;
  std::uint64_t node_count_ = 0;
  std::map<std::uint16_t, std::string> namespaces_;
};

// The builder the server runs once with its context: builds the address space into a fresh
// store and makes the manager.
ua::server::NodeManagerBuilder build_plant_node_manager(std::shared_ptr<FaultState> faults,
                                                        std::shared_ptr<AlarmBoard> board,
                                                        std::shared_ptr<SimClock> clock);

}  // namespace opc::sim
