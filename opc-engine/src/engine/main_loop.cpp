// run_engine: the engine's main task, its shutdown budget, and the thread body around it.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/engine.hpp"
#include "korv/engine/command_receiver.hpp"
#include "korv/log.hpp"
#include "korv/panic.hpp"
#include "opc/engine/change_notifier.hpp"
#include "opc/engine/handle.hpp"

namespace opc {

namespace {
// One thread runs an io_context on which the engine's main task and the tasks it spawns take
// turns, while a pool of one thread takes the blocking work. The main task hands queued commands
// to the engine until a stop message or the end of the queue, then gives the connections a bounded
// time to close. Its completion stops the io_context, after which the thread body closes the
// queue, signals that it is done and destroys what is left.
constexpr std::string_view engine_target = "opc_engine::engine";
constexpr std::chrono::milliseconds shutdown_budget{1200};
}  // namespace

// The completion handler holds the handle too, so the cancellation slot outlives the task even
// when the caller drops its copy. The exception is swallowed here, so a task that has to report a
// failure must do so itself.
std::shared_ptr<TaskHandle> spawn_task(asio::io_context& io, asio::awaitable<void> body) {
  auto task = std::make_shared<TaskHandle>();
  asio::co_spawn(io, std::move(body),
                 asio::bind_cancellation_slot(task->cancel.slot(), [task](std::exception_ptr) {
                   // A job that failed or was cancelled only loses its own outcome.
                   task->finished = true;
                 }));
  return task;
}

void TaskSet::remove_finished() {
  std::erase_if(tasks, [](const auto& t) { return t->finished; });
}

// The signal is only emitted, not waited for: a task ends when it next runs and sees the
// cancellation.
TaskSet::~TaskSet() {
  for (auto& t : tasks)
    if (!t->finished) t->cancel.emit(asio::cancellation_type::all);
}

asio::awaitable<void> run_engine(asio::io_context& io, asio::thread_pool& blocking,
                                 std::shared_ptr<EngineShared> shared, std::function<void()> repaint,
                                 std::shared_ptr<PkiStore> pki,
                                 std::shared_ptr<korv::CommandQueue<EngineMessage>> queue,
                                 std::shared_ptr<const EngineTasks> tasks) {
  // Started before the engine exists and stopped after it is gone, so changes written during
  // shutdown still have a notifier.
  auto repainter = start_change_notifier(io, shared, std::move(repaint));
  auto commands = std::make_unique<korv::CommandReceiver<EngineMessage>>(io, queue);
  auto engine = std::make_unique<Engine>(io, blocking, shared, pki, tasks);
  if (engine->pki) engine->tasks.add(spawn_task(io, watch_stored_certificates(shared, engine->pki)));

  while (auto message = co_await commands->next()) {
    if (std::holds_alternative<EngineStop>(*message)) break;
    dispatch_command(*engine, std::move(std::get<OpcEngineCommand>(*message)));
  }

  // Shutdown.
  engine->stop_signal->publish(true);
  // The handles are copied out because clearing the connections below drops the slots that hold
  // them, and the wait still needs their finished flags.
  std::vector<std::shared_ptr<TaskHandle>> sessions;
  for (auto& [conn, slot] : engine->connections) {
    slot.commands->close();
    sessions.push_back(slot.task);
  }
  engine->connections.clear();
  if (!sessions.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + shutdown_budget;
    asio::steady_timer poll(io);
    auto all_ended = [&] {
      for (auto& s : sessions)
        if (!s->finished) return false;
      return true;
    };
    // The flags are set by handlers on this same io_context, so the wait must suspend rather than
    // block, or no session could finish. It looks every 5 ms, and with the budget of 1200 ms that
    // is at most about 240 looks.
    while (!all_ended() && std::chrono::steady_clock::now() < deadline) {
      poll.expires_after(std::chrono::milliseconds(5));
      (void)co_await poll.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    if (!all_ended()) {
      // Sessions past the deadline are told to cancel but are not waited for again.
      korv::log_warn(engine_target, "some connections did not close within the shutdown budget; abandoning them");
      for (auto& s : sessions)
        if (!s->finished) s->cancel.emit(asio::cancellation_type::all);
    }
  }
  commands.reset();  // what is still queued is dropped unhandled
  engine.reset();
  repainter->stop();
}

void engine_thread_body(std::shared_ptr<EngineShared> shared, std::function<void()> repaint,
                        std::shared_ptr<PkiStore> pki, std::shared_ptr<korv::CommandQueue<EngineMessage>> commands,
                        std::shared_ptr<const EngineTasks> tasks, std::shared_ptr<EngineDone> done) {
  {
    asio::io_context io(1);
    {
      asio::thread_pool blocking(1);
      std::exception_ptr failure;
      asio::co_spawn(io,
                     run_engine(io, blocking, std::move(shared), std::move(repaint), std::move(pki), commands,
                                std::move(tasks)),
                     [&](std::exception_ptr e) {
                       // Stopping the io_context makes run return even though other tasks are
                       // still suspended on it. The failure is only kept here and dealt with after
                       // the queue is closed and the waiter released.
                       failure = e;
                       io.stop();
                     });
      io.run();
      commands->close();
      // Signalled before the join, so whoever waits on done is not held up by a blocking job that
      // is still running.
      done->signal();
      blocking.join();
      if (failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          korv::panic(std::string("the OPC UA engine ended by an exception: ") + e.what());
        }
      }
    }
    // The io_context goes here, with every task still alive on it.
  }
}

}  // namespace opc
