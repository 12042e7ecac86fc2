#pragma once
// The engine record run_engine builds and the dispatch and Connect handler work on, with its
// task handles. Asio is in this header: engine sources only.
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <memory>
#include <unordered_map>
#include <vector>

#include "korv/engine/command_queue.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/pki_store.hpp"

namespace opc {

// One spawned task: whether it has ended, and the signal that cancels it.
struct TaskHandle {
  bool finished = false;
  asio::cancellation_signal cancel;
};

std::shared_ptr<TaskHandle> spawn_task(asio::io_context& io, asio::awaitable<void> body);

// Engine-level jobs; dropping the set cancels every job still running.
struct TaskSet {
  std::vector<std::shared_ptr<TaskHandle>> tasks;
  void add(std::shared_ptr<TaskHandle> task) { tasks.push_back(std::move(task)); }
  void remove_finished();
  ~TaskSet();
};

struct ConnectionSlot {
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> commands;
  std::shared_ptr<TaskHandle> task;
};

struct Engine {
  Engine(asio::io_context& io_context, asio::thread_pool& pool, std::shared_ptr<EngineShared> shared_state,
         std::shared_ptr<PkiStore> store, std::shared_ptr<const EngineTasks> bodies)
      : io(io_context), blocking(pool), shared(std::move(shared_state)), pki(std::move(store)),
        task_bodies(std::move(bodies)) {}

  asio::io_context& io;
  asio::thread_pool& blocking;
  std::shared_ptr<EngineShared> shared;
  std::shared_ptr<PkiStore> pki;
  std::shared_ptr<const EngineTasks> task_bodies;
  std::unordered_map<ConnId, ConnectionSlot> connections;
  TaskSet tasks;
  std::shared_ptr<Watch<bool>> stop_signal = std::make_shared<Watch<bool>>(false);
  std::shared_ptr<SimControl> simulator;
};

void dispatch_command(Engine& engine, OpcEngineCommand command);
void handle_connect(Engine& engine, ConnId conn, ConnectionProfile profile, bool persist_trust);
void fail_undeliverable(EngineShared& shared, ConnId conn, const OpcEngineCommand& command, std::string_view reason);
asio::awaitable<void> renew_own_certificate(asio::thread_pool& blocking, std::shared_ptr<EngineShared> shared,
                                            std::shared_ptr<PkiStore> pki);
asio::awaitable<void> watch_stored_certificates(std::shared_ptr<EngineShared> shared, std::shared_ptr<PkiStore> pki);
asio::awaitable<void> mirror_simulator_status(std::shared_ptr<EngineShared> shared, std::shared_ptr<SimControl> control);

}  // namespace opc
