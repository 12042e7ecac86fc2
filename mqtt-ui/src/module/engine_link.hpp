#pragma once
// The running MQTT engine as the module and its connect jobs share it: the last holder's release
// stops the engine within the exit limit; after `stop` every send is dropped.
#include "korv/engine_link.hpp"
#include "mqtt/engine/engine.hpp"
#include "mqtt/engine/shared.hpp"

namespace mqtt::ui {

using EngineLink = korv::EngineLink<mqtt::engine::MqttEngineHandle, mqtt::engine::MqttSharedModel,
                                    mqtt::engine::MqttSharedState>;

}  // namespace mqtt::ui
