#pragma once
// Starting the MQTT engine on its thread "mqtt-engine", and the handle the front end sends
// its commands through.
#include <expected>
#include <functional>
#include <memory>
#include <system_error>

#include "korv/engine/engine_handle.hpp"
#include "mqtt/engine/commands.hpp"
#include "mqtt/engine/shared.hpp"

namespace mqtt::engine {

// `send` never blocks; dropping the handle sends Shutdown and joins the thread.
using MqttEngineHandle = korv::EngineHandle<MqttEngineCommand>;

// Any thread; only asks the GUI for a frame.
using RepaintNotifier = std::function<void()>;

// Starts the engine over the front end's shared state. The engine answers only through
// `shared`; `limits` are read, never changed.
std::expected<MqttEngineHandle, std::error_code> start_engine(std::shared_ptr<MqttSharedState> shared, RepaintNotifier notifier,
                                                              std::shared_ptr<const MqttEngineLimits> limits);

}  // namespace mqtt::engine
