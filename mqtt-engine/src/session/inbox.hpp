#pragma once
// The command channel of one session: the engine sends, the session task takes. Both ends
// live on the engine thread; a waiting task is woken by cancelling the timer it waits on.
#include <asio/steady_timer.hpp>
#include <optional>

#include "korv/engine/command_queue.hpp"
#include "mqtt/engine/commands.hpp"

namespace mqtt::engine {

class SessionInbox {
 public:
  SessionInbox() {
    queue_.set_wake([this] {
      if (waiter) waiter->cancel();
    });
  }
  SessionInbox(const SessionInbox&) = delete;
  SessionInbox& operator=(const SessionInbox&) = delete;

  void send(MqttSessionCommand c) { queue_.send(std::move(c)); }
  // The engine dropped its end: the session says goodbye and ends.
  void close() {
    queue_.close();
    if (waiter) waiter->cancel();
  }
  bool closed() const { return queue_.closed(); }
  std::optional<MqttSessionCommand> take() { return queue_.try_take(); }

  asio::steady_timer* waiter = nullptr;  // the session's current wait, if any

 private:
  korv::CommandQueue<MqttSessionCommand> queue_;
};

}  // namespace mqtt::engine
