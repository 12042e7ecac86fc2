#pragma once
// The three built-in MQTT connections: a plant broker, the bench simulator and a telemetry broker.
#include <vector>

#include "store/profile.hpp"

namespace mqtt::ui {

// "broker", "mqsim" and "tele", built fresh on every call; never written to the file by
// themselves. The two remote hosts are example names (RFC 2606) that no test dials.
std::vector<MqttProfile> sample_mqtt_profiles();

}  // namespace mqtt::ui
