#pragma once
// EngineHandle<Cmd>: what the GUI thread holds of a running engine: it sends commands and stops it.
//
// Usage:
//   auto queue = std::make_shared<korv::CommandQueue<Cmd>>();
//   auto thread = korv::start_engine_thread("my-engine", body_that_reads(queue));
//   if (!thread) return std::unexpected(thread.error());
//   korv::EngineHandle<Cmd> handle(queue, std::move(*thread), cmd::Shutdown{});
//   handle.send(cmd::Connect{"plc-1"});   // never blocks; dropped once the engine has ended
//   handle.stop();                        // or let the destructor do it
//
//   `stop` sends the shutdown command (it takes its place behind what was sent before it, so the
//   engine finishes those first) and joins the thread, waiting at most the limit; past it the
//   thread is left running with the warning of korv::join_at_exit. A second stop, or a stop of an
//   empty handle, does nothing. The handle moves; it does not copy.
//
// This header has no Asio in it.
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "korv/engine/command_queue.hpp"
#include "korv/engine/engine_thread.hpp"
#include "korv/exit_wait.hpp"

namespace korv {

template <class Cmd>
class EngineHandle {
 public:
  EngineHandle() = default;
  EngineHandle(std::shared_ptr<CommandQueue<Cmd>> queue, EngineThread thread, Cmd shutdown)
      : queue_(std::move(queue)), thread_(std::move(thread)), shutdown_(std::move(shutdown)) {}
  EngineHandle(EngineHandle&&) noexcept = default;
  EngineHandle& operator=(EngineHandle&& other) noexcept {
    if (this != &other) {
      stop();
      queue_ = std::move(other.queue_);
      thread_ = std::move(other.thread_);
      shutdown_ = std::move(other.shutdown_);
    }
    return *this;
  }
  ~EngineHandle() { stop(); }

  // Queues a command; dropped once the engine has ended. Never blocks.
  void send(Cmd command) {
    if (queue_) queue_->send(std::move(command));
  }

  // Sends the shutdown and joins the thread, waiting at most `limit`. True when the thread was
  // joined (or nothing was running); false when it was left running. A second call does nothing.
  bool stop(std::chrono::milliseconds limit = exit_join_limit) {
    bool joined = true;
    if (thread_.holds()) {
      if (queue_ && shutdown_) queue_->send(std::move(*shutdown_));
      joined = thread_.join(limit);
    }
    shutdown_.reset();
    queue_.reset();
    return joined;
  }

  // Whether the handle still holds a thread that has not been stopped.
  bool running() const { return thread_.holds(); }

 private:
  std::shared_ptr<CommandQueue<Cmd>> queue_;
  EngineThread thread_;
  std::optional<Cmd> shutdown_;
};

}  // namespace korv
