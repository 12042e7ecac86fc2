// The plant node manager: identity operations, the builder and the service entry points.
#include "opc/engine/sim/plant_node_manager.hpp"

#include "opc/engine/sim/plant_services.hpp"
#include "ua/server/status_codes.hpp"

namespace opc::sim {

// Connects the simulated plant to the server's node manager interface. The function from
// build_plant_node_manager creates a store, has it populated and gives both the store and the
// resulting model to a PlantNodeManager. Reads go through MemoryNodeManager and then have their
// server time adjusted, while writes, calls and history reads are handed to plant functions. The
// store is shared, so it is read here under its mutex once the manager is in use.
PlantNodeManager::PlantNodeManager(PlantBuild build, std::shared_ptr<ua::server::SharedNodeStore> space)
    : MemoryNodeManager("korvel-sim", std::move(space)),
      model_(std::move(build.model)),
      methods_(std::move(build.methods)),
      node_count_(build.node_count) {
  // Copied once, so owns_node needs no lock; a namespace added to the store later would not be
  // noticed.
  for (const auto& [index, uri] : store_->store.namespaces()) namespaces_[index] = uri;
}

// Ownership depends on the namespace alone, so an id with no node behind it is still claimed.
bool PlantNodeManager::owns_node(const ua::NodeId& id) const { return namespaces_.contains(id.namespace_index); }

std::vector<ua::server::NamespaceDescription> PlantNodeManager::namespaces_for_user(
    const ua::server::RequestContext&) const {
  // The indexes are fixed here, which is why populate_plant_address_space logs an error when the
  // plant gets another one.
  return {{2, std::string(plant_namespace_uri)}, {3, std::string(di_namespace_uri)}};
}

asio::awaitable<void> PlantNodeManager::read(const ua::server::RequestContext& ctx, double max_age,
                                             ua::TimestampsToReturn timestamps, std::span<ua::server::ReadItem> items) {
  co_await MemoryNodeManager::read(ctx, max_age, timestamps, items);
  // Locked only after the awaited read has finished, so the mutex is not held while the coroutine
  // is suspended.
  std::shared_lock lock(store_->mutex);
  for (auto& item : items) {
    // A result without a server time is left alone, so a timestamp the base read omitted is not
    // put back.
    if (item.request->attribute_id != ua::server::attribute::Value || !item.result->server_timestamp) continue;
    const ua::server::Node* node = store_->store.find(item.request->node_id);
    // Reports the server time stored with the value in place of the one the base read supplied.
    if (node && node->node_class == ua::NodeClass::Variable && node->value.server_timestamp)
      item.result->server_timestamp = node->value.server_timestamp;
  }
}

asio::awaitable<void> PlantNodeManager::write(const ua::server::RequestContext& ctx,
                                              std::span<ua::server::WriteItem> items) {
  // The work is done synchronously; co_return is what makes this function a coroutine, as in the
  // call and history entry points below.
  write_plant_values(*this, ctx, items);
  co_return;
}

void PlantNodeManager::call_items(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items) {
  std::vector<ua::server::CallItem> valid;
  {
    std::shared_lock lock(store_->mutex);
    for (auto& item : items) {
      // Both outputs of validate_call are thrown away and only its status counts. The plant gets
      // the original arguments, and backwash_call converts them itself.
      std::vector<ua::Variant> converted;
      ua::CallMethodResult checked;
      const ua::StatusCode s = validate_call(ctx, *item.request, checked, converted);
      // Too few arguments and type mismatches are the plant's own checks, with its own results.
      if (s == ua::status::Good || s == ua::status::BadArgumentsMissing || s == ua::status::BadInvalidArgument) {
        // The copied item still points to the caller's request and result, so the plant's answers
        // arrive in the original batch.
        valid.push_back(item);
      } else {
        item.result->status_code = s;
      }
    }
  }
  // Runs after the lock's scope has ended, because it passes the address space on to
  // apply_tag_values.
  call_plant_methods(*this, ctx, valid);
}

asio::awaitable<void> PlantNodeManager::call(const ua::server::RequestContext& ctx,
                                             std::span<ua::server::CallItem> items) {
  call_items(ctx, items);
  co_return;
}

asio::awaitable<void> PlantNodeManager::history_read_raw_modified(const ua::server::RequestContext&,
                                                                  const ua::ReadRawModifiedDetails& details,
                                                                  const ua::server::HistoryRequest& request,
                                                                  std::span<ua::server::HistoryItem> items) {
  read_raw_history(*model_, details, request.timestamps, items);
  co_return;
}

asio::awaitable<void> PlantNodeManager::history_read_processed(const ua::server::RequestContext&,
                                                               const ua::ReadProcessedDetails& details,
                                                               const ua::server::HistoryRequest& request,
                                                               std::span<ua::server::HistoryItem> items) {
  read_processed_history(*model_, details, request.timestamps, items);
  co_return;
}

// The returned function keeps shared ownership of its three arguments. Each run makes a separate
// store and model, but they share the same faults, alarm board and clock.
ua::server::NodeManagerBuilder build_plant_node_manager(std::shared_ptr<FaultState> faults,
                                                        std::shared_ptr<AlarmBoard> board,
                                                        std::shared_ptr<SimClock> clock) {
  return [faults = std::move(faults), board = std::move(board),
          clock = std::move(clock)](const ua::server::ServerContext& context) -> std::shared_ptr<ua::server::NodeManager> {
    auto space = std::make_shared<ua::server::SharedNodeStore>();
    // No lock is needed, as nothing else refers to the new store yet. It has to be filled before
    // the manager is made, because the constructor copies its namespaces.
    PlantBuild build = populate_plant_address_space(*context.namespaces, space->store, faults, board, clock);
    return std::make_shared<PlantNodeManager>(std::move(build), std::move(space));
  };
}

}  // namespace opc::sim
