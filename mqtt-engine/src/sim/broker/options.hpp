#pragma once
// The options the bench broker is started with, and the version text it announces.
#include <string_view>

#include "mqtt/engine/sim.hpp"

namespace mqtt::engine::sim {

inline constexpr std::string_view broker_version_text = "korvel-sim 0.2.0";

using mqtt::engine::MqttSimOptions;
using mqtt::engine::SimCredentials;

}  // namespace mqtt::engine::sim
