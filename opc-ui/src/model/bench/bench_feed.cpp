// The simulator page's rows, taken from the running simulator's plant on the GUI thread: the
// server slot is held only to take the plant, and the address space is read under its lock.
#include "model/bench/bench_feed.hpp"

#include <mutex>
#include <shared_mutex>

#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim/values.hpp"
#include "model/bench_rows.hpp"
#include "model/live_link.hpp"

namespace opc::ui {

std::vector<BenchRow> simulator_rows(SimControl& control, std::int64_t now_ms) {
  std::shared_ptr<sim::PlantNodeManager> plant;
  {
    std::lock_guard lock(control.server_mutex);
    if (control.server) plant = control.server->plant;
  }
  std::vector<BenchRow> rows;
  if (!plant) return rows;
  // The generator idles while no client is connected: the page moves the plant itself then, and
  // only then, so that what the generator publishes (a backwash's end) reaches the subscribers.
  sim::PlantModel& model = plant->model();
  ua::server::SharedNodeStore& space = plant->address_space();
  if (!control.front || control.front->client_count.get() == 0)
    sim::sim_generate_values(model, space, nullptr, now_ms < 0 ? 0 : now_ms, true);
  std::shared_lock lock(space.mutex);
  rows.reserve(model.tags.size());
  for (const sim::PlantTag& tag : model.tags) {
    const ua::server::Node* node = space.store.find(tag.node_id);
    const bool variable = node != nullptr && node->node_class == ua::NodeClass::Variable;
    rows.push_back(bench_row(tag, variable ? &node->value : nullptr));
  }
  return rows;
}

std::optional<BenchView> bench_view(const LiveLink& link, const EngineModel& engine, std::int64_t now_ms) {
  if (!link.bench_model_handle) return std::nullopt;
  BenchView view;
  if (engine.simulator_status) {
    const SimulatorStatus& status = *engine.simulator_status;
    view.url = status.url;
    view.message = status.message.value_or(std::string());
    view.restarts = status.restarts;
    view.faults = status.faults;
    view.restart_pending = status.restart_pending;
  }
  view.rows = std::make_shared<const std::vector<BenchRow>>(
      link.simulator_page_active ? simulator_rows(*link.bench_model_handle, now_ms) : std::vector<BenchRow>{});
  return view;
}

}  // namespace opc::ui
