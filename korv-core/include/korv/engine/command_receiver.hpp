#pragma once
// CommandReceiver<Cmd>: the engine thread's side of a CommandQueue: it awaits the next command on
// the engine's io_context.
//
// Usage (inside the engine's main coroutine, on its own io_context):
//   korv::CommandReceiver<Cmd> commands(io, queue);
//   while (auto command = co_await commands.next()) {
//     if (std::holds_alternative<cmd::Shutdown>(*command)) break;
//     dispatch(engine, *command);
//   }
//   commands.close();   // or let the destructor close the queue
//
//   The receiver installs the queue's wake-up: each send posts one handler to `io` that ends the
//   wait, so the engine thread sleeps in its io_context while the queue is empty and other tasks
//   keep running. `next` gives nothing once the queue is closed or the awaiting coroutine is
//   cancelled. Closing drops what is still queued and every later send. Construct, await and
//   destroy the receiver on the engine thread, and destroy it before its io_context.
//
// Asio is in this header: include it only in the engine's own sources.
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "korv/engine/command_queue.hpp"

namespace korv {

template <class Cmd>
class CommandReceiver {
 public:
  CommandReceiver(asio::io_context& io, std::shared_ptr<CommandQueue<Cmd>> queue)
      : io_(io), queue_(std::move(queue)), wait_(std::make_shared<Wait>()) {
    queue_->set_wake([&io = io_, wait = wait_] {
      asio::post(io, [wait] {
        if (wait->timer) wait->timer->cancel();
      });
    });
  }
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;
  ~CommandReceiver() { close(); }

  // The oldest queued command, waiting while there is none; nothing once the queue is closed or
  // the awaiting coroutine is cancelled.
  asio::awaitable<std::optional<Cmd>> next() {
    for (;;) {
      if (auto command = queue_->try_take()) co_return command;
      if (queue_->closed()) co_return std::nullopt;
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return std::nullopt;
      asio::steady_timer timer(io_);
      timer.expires_at(std::chrono::steady_clock::time_point::max());
      wait_->timer = &timer;
      // A send after the check above posted its handler already; it runs after this wait began.
      (void)co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      wait_->timer = nullptr;
    }
  }

  // Closes the queue: queued commands and later sends are dropped.
  void close() { queue_->close(); }

 private:
  struct Wait {
    asio::steady_timer* timer = nullptr;  // engine thread only
  };

  asio::io_context& io_;
  std::shared_ptr<CommandQueue<Cmd>> queue_;
  std::shared_ptr<Wait> wait_;
};

}  // namespace korv
