#pragma once
// ModelReader: the engine's shared model as a concern reads it, lent by the module for one
// call: each `read` takes the shared state's read lock for the call it makes, and without an
// engine (not started, or stopped at the exit) reads the module's empty model instead.
#include "module/engine_link.hpp"
#include "mqtt/engine/shared.hpp"

namespace mqtt::ui {

class ModelReader {
 public:
  // `link` may be null: every read then sees `empty`. Both outlive the reader.
  ModelReader(const EngineLink* link, const mqtt::engine::MqttSharedModel& empty) : link_(link), empty_(&empty) {}

  // Runs `f(const MqttSharedModel&)` under the read lock and returns what it returns.
  template <class F>
  auto read(F&& f) const {
    if (link_) return link_->read([&](const mqtt::engine::MqttSharedModel& m) { return f(m); });
    return f(*empty_);
  }

 private:
  const EngineLink* link_;
  const mqtt::engine::MqttSharedModel* empty_;
};

}  // namespace mqtt::ui
