#pragma once
// A minimal engine for the engine-part tests: a named thread running an io_context whose main
// coroutine takes commands from a CommandQueue until the shutdown command.
#include <korv/engine/command_receiver.hpp>
#include <korv/engine/engine_handle.hpp>
#include <korv/engine/engine_thread.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace korv_test {

struct Note {
  int thread = 0;
  int sequence = 0;
};
struct Shutdown {};
using TestCommand = std::variant<Note, Shutdown>;

// Starts an engine that hands every Note to `seen` on its own thread and ends at Shutdown,
// calling `ended` on its thread last.
inline std::expected<korv::EngineHandle<TestCommand>, std::error_code> start_test_engine(
    std::string name, std::function<void(const Note&)> seen, std::function<void()> ended = {}) {
  auto queue = std::make_shared<korv::CommandQueue<TestCommand>>();
  auto io = std::make_shared<asio::io_context>(1);
  auto main = [](asio::io_context& io, std::shared_ptr<korv::CommandQueue<TestCommand>> queue,
                 std::function<void(const Note&)> seen) -> asio::awaitable<void> {
    korv::CommandReceiver<TestCommand> commands(io, queue);
    while (auto command = co_await commands.next()) {
      if (std::holds_alternative<Shutdown>(*command)) break;
      seen(std::get<Note>(*command));
    }
  };
  auto thread = korv::start_engine_thread(
      std::move(name), [io, queue, main, seen = std::move(seen), ended = std::move(ended)]() mutable {
        asio::co_spawn(*io, main(*io, queue, std::move(seen)), asio::detached);
        io->run();
        queue->close();
        if (ended) ended();
      });
  if (!thread) return std::unexpected(thread.error());
  return korv::EngineHandle<TestCommand>(queue, std::move(*thread), Shutdown{});
}

}  // namespace korv_test
