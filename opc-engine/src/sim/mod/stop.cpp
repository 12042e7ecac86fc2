// stop_simulator: the front first, then the supervisor's shutdown, then the forwarder.
#include "korv/log.hpp"
#include "opc/engine/sim/simulator.hpp"

namespace opc::sim {

// Ends the simulator in order: the front is aborted and awaited, the supervisor is asked to shut
// down and given time for it, and the forwarder goes last.
asio::awaitable<void> stop_simulator(Simulator simulator) {
  constexpr std::string_view target = "opc_engine::sim";
  if (auto front = std::move(simulator.front_task)) {
    abort_task(front);
    auto ending = wait_task(front, std::chrono::hours(1));
    co_await std::move(ending);
  }
  if (simulator.bench) simulator.bench->supervisor->send(SupervisorCommand{SupervisorCommand::Shutdown, 0});
  if (auto supervisor = std::move(simulator.supervisor_task)) {
    auto ending = wait_task(supervisor, std::chrono::seconds(7));
    const TaskEnd end = co_await std::move(ending);
    if (end == TaskEnd::failed) {
      korv::log_warn(target, "simulator supervisor task failed", {{"error", *supervisor->failure}});
    } else if (end == TaskEnd::timed_out) {
      korv::log_warn(target, "simulator server did not stop in time; aborting it");
      // After seven seconds the orderly way is given up: the supervisor is aborted, and the server
      // is stopped directly through the bench handle.
      abort_task(supervisor);
      if (simulator.bench) stop_server(*simulator.bench);
    }
  }
  for (auto& t : simulator.tasks) abort_task(t);
  simulator.tasks.clear();
  korv::log_info(target, "simulator stopped", {{"url", simulator.url}});
  // Stops a server still in the bench slot, deletes a temporary PKI folder and drops the shared
  // records.
  release_simulator(simulator);
}

}  // namespace opc::sim
