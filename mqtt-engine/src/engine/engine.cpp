// The "mqtt-engine" thread: its start, command loop and bounded shutdown.
#include "mqtt/engine/engine.hpp"

#include <asio.hpp>

#include "engine/engine_state.hpp"
#include "engine/recording_control.hpp"
#include "korv/engine/command_receiver.hpp"
#include "korv/engine/engine_thread.hpp"
#include "korv/engine/repaint_task.hpp"

namespace mqtt::engine {

using namespace std::chrono_literals;

namespace {

constexpr auto repaint_window = 16ms;
constexpr auto session_shutdown_limit = 1200ms;

asio::awaitable<void> engine_main(asio::io_context& io, std::shared_ptr<korv::CommandQueue<MqttEngineCommand>> queue,
                                  std::shared_ptr<MqttSharedState> shared, RepaintNotifier notifier,
                                  std::shared_ptr<const MqttEngineLimits> limits) {
  auto repaint = korv::RepaintTask::start(io, std::shared_ptr<korv::ChangeSignal>(shared, &shared->changed), repaint_window,
                                          std::move(notifier));
  korv::CommandReceiver<MqttEngineCommand> commands(io, queue);
  {
    EngineState e{io, shared, std::move(limits), {}, false, std::nullopt, std::nullopt};
    while (auto command = co_await commands.next()) {
      if (std::holds_alternative<cmd::Shutdown>(*command)) break;
      co_await std::visit([&](auto& c) { return handle(e, c); }, *command);
    }
    // Sessions first: each sends its DISCONNECT while the recordings and the simulator it may
    // be talking to still take it. Then the recordings finish, then the simulator stops (its
    // status keeps its last value; its status task ends at its next tick).
    std::vector<std::shared_ptr<SessionTaskControl>> tasks;
    for (auto& [conn, handle] : e.sessions) {
      handle.commands->close();
      tasks.push_back(handle.task);
    }
    e.sessions.clear();
    const auto deadline = std::chrono::steady_clock::now() + session_shutdown_limit;
    for (auto& t : tasks)
      if (!co_await wait_for_task(io, *t, deadline)) break;
    join_recorders(*shared);
    if (e.sim) stop_sim_handle(*e.sim);
    e.sim.reset();
    commands.close();
  }
  repaint->stop();
}

}  // namespace

std::expected<MqttEngineHandle, std::error_code> start_engine(std::shared_ptr<MqttSharedState> shared, RepaintNotifier notifier,
                                                              std::shared_ptr<const MqttEngineLimits> limits) {
  auto queue = std::make_shared<korv::CommandQueue<MqttEngineCommand>>();
  auto thread = korv::start_engine_thread("mqtt-engine", [queue, shared, notifier = std::move(notifier), limits] {
    asio::io_context io(1);
    std::exception_ptr failure;
    asio::co_spawn(io, engine_main(io, queue, shared, notifier, limits), [&](std::exception_ptr e) {
      failure = e;
      io.stop();
    });
    io.run();
    queue->close();
    if (failure) std::rethrow_exception(failure);
  });
  if (!thread) return std::unexpected(thread.error());
  return MqttEngineHandle(queue, std::move(*thread), cmd::Shutdown{});
}

}  // namespace mqtt::engine
