#pragma once
// The running MQTT engine as the front end and its jobs share it: the handle that sends the
// commands, and the shared state the views read. The last holder's release stops the engine
// within the exit limit; `stop` does it at once, after which every send is dropped.
#include <memory>
#include <mutex>
#include <utility>

#include "mqtt/engine/engine.hpp"

namespace mqtt::ui {

class EngineLink {
 public:
  EngineLink(mqtt::engine::MqttEngineHandle handle, std::shared_ptr<mqtt::engine::MqttSharedState> shared)
      : handle_(std::move(handle)), shared_(std::move(shared)) {}
  ~EngineLink() { stop(); }
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Any thread; never blocks on the engine (only on a stop in progress).
  void send(mqtt::engine::MqttEngineCommand command) {
    std::lock_guard lock(mutex_);
    handle_.send(std::move(command));
  }
  // Shutdown, then a join of at most the exit limit; true when the thread ended in time.
  bool stop() {
    std::lock_guard lock(mutex_);
    return handle_.stop();
  }
  const std::shared_ptr<mqtt::engine::MqttSharedState>& shared() const { return shared_; }

 private:
  std::mutex mutex_;
  mqtt::engine::MqttEngineHandle handle_;
  std::shared_ptr<mqtt::engine::MqttSharedState> shared_;
};

}  // namespace mqtt::ui
