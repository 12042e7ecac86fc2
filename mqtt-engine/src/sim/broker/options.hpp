#pragma once
// The options the bench broker is started with, and the version text it announces.
#include <string>

#include "mqtt/engine/sim.hpp"

namespace mqtt::engine::sim {

// "korvel-sim " and the build's version: what $SYS/broker/version carries.
std::string broker_version_text();

using mqtt::engine::MqttSimOptions;
using mqtt::engine::SimCredentials;

}  // namespace mqtt::engine::sim
