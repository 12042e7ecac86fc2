#pragma once
// CommandQueue<Cmd>: the unbounded first-in first-out queue of commands an engine thread reads.
//
// Usage:
//   Any thread sends; the engine thread alone takes. `send` never blocks on the engine and never
//   fails: it appends under a short lock and calls the wake-up the engine installed, which only
//   posts a handler to the engine's io_context (korv/engine/command_receiver.hpp installs it and
//   awaits the next command). Commands come out in the order each sending thread sent them.
//   When the engine ends it calls `close()`: what is still queued is dropped, and every later
//   send is dropped too, so a handle outliving its engine is harmless.
//
//     auto queue = std::make_shared<korv::CommandQueue<MyCommand>>();
//     queue->send(cmd::Connect{"plc-1"});       // GUI thread
//     while (auto c = queue->try_take()) ...    // engine thread
//
// This header has no Asio in it, so a front end that only sends can include it cheaply.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace korv {

template <class Cmd>
class CommandQueue {
 public:
  // Appends the command and wakes the engine; dropped once the queue is closed. Never blocks
  // beyond the queue's own short lock.
  void send(Cmd command) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(command));
    // Called under the lock, so that once close() or set_wake() returns nobody still runs the
    // old wake-up (it may refer to an io_context that is about to go).
    if (wake_) wake_();
  }

  // The oldest command, or nothing when the queue is empty. Engine thread.
  std::optional<Cmd> try_take() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    std::optional<Cmd> out(std::move(queue_.front()));
    queue_.pop_front();
    return out;
  }

  // Installs the call that wakes the engine after each send (nullptr removes it). It runs on the
  // sending thread under the queue's lock: it must be short and must not send.
  void set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }

  // Ends the queue: queued commands are dropped, later sends too, and the wake-up is removed.
  void close() {
    std::deque<Cmd> dropped;
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(queue_);
      wake.swap(wake_);
    }
    // The dropped commands and the old wake-up are destroyed outside the lock.
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Cmd> queue_;
  std::function<void()> wake_;
  bool closed_ = false;
};

}  // namespace korv
