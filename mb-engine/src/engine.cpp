// The engine thread: start, the command loop and its dispatch to the handlers, the repaint
// task and the orderly shutdown.
#include "mb/engine/engine.hpp"

#include <sys/prctl.h>

#include <chrono>
#include <exception>

#include "engine_state.hpp"
#include "handlers/handlers.hpp"
#include "korv/engine/command_receiver.hpp"
#include "korv/engine/engine_thread.hpp"
#include "korv/engine/repaint_task.hpp"

namespace mb::engine {

namespace {

using CommandQueue = korv::CommandQueue<ModbusEngineCommand>;

// The front end's notifier runs at most once in this window, however often the model changes.
constexpr std::chrono::milliseconds repaint_window{16};

void dispatch_command(ModbusEngine& e, ModbusEngineCommand& command) {
  std::visit([&](auto& c) { handle(e, c); }, command);
}

asio::awaitable<void> engine_main(asio::io_context& io, std::shared_ptr<CommandQueue> queue,
                                  std::filesystem::path maps_folder, EngineSshSettings ssh,
                                  std::shared_ptr<ModbusSharedState> shared, RepaintNotifier notifier) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto repaint = korv::RepaintTask::start(io, std::shared_ptr<korv::ChangeSignal>(shared, &shared->change),
                                          repaint_window, std::move(notifier));
  {
    ModbusEngine engine{io, std::move(maps_folder), {}, {}, shared, std::make_shared<RecordingSlot>(), std::move(ssh),
                        true};
    korv::CommandReceiver<ModbusEngineCommand> commands(io, queue);
    while (auto command = co_await commands.next()) {
      if (std::holds_alternative<cmd::Shutdown>(*command)) break;
      dispatch_command(engine, *command);
    }
    for (auto& s : engine.slots) stop_slot(s);
    // The tasks end on their threads; the recording closes once none can write to it.
    engine.threads.stop();
    close_recording(engine);
    commands.close();
  }
  repaint->stop();
}

}  // namespace

std::expected<StartedEngine, std::error_code> start_engine(std::filesystem::path maps_folder, EngineSshSettings ssh,
                                                           RepaintNotifier repaint) {
  auto queue = std::make_shared<CommandQueue>();
  auto shared = std::make_shared<ModbusSharedState>();
  (void)now_us();  // fixes the shared epoch
  auto thread = korv::start_engine_thread(
      "mb-engine", [queue, maps_folder = std::move(maps_folder), ssh = std::move(ssh), shared,
                    repaint = std::move(repaint)]() mutable {
        // A device due every millisecond is polled on time only when the kernel does not hold
        // the thread's timer wake-ups back by its usual slack of 50 us.
        (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        asio::io_context io(1);
        // The loop's end stops what is still running; an exception out of it is a panic.
        asio::co_spawn(io, engine_main(io, queue, std::move(maps_folder), std::move(ssh), shared, std::move(repaint)),
                       [&io](std::exception_ptr error) {
                         io.stop();
                         if (error) std::rethrow_exception(error);
                       });
        io.run();
        queue->close();
      });
  if (!thread) return std::unexpected(thread.error());
  return StartedEngine{ModbusEngineHandle(queue, std::move(*thread), cmd::Shutdown{}), shared};
}

}  // namespace mb::engine
