#pragma once
// A saved connection and its password become the engine's session configuration.
#include <expected>
#include <optional>
#include <string>

#include "mqtt/engine/config.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// Fails only with parse_broker_url's sentence for the profile's URL. The 5.0-only fields stay
// empty for MQTT 3.1.1; TLS only when the URL asks for it, with the profile's minimum version;
// the reconnect timings are fixed. Changes nothing; the result goes to the engine by value.
std::expected<mqtt::engine::MqttSessionConfig, std::string> session_config_from_profile(
    const MqttProfile& profile, std::optional<mqtt::engine::SecretBytes> password);

}  // namespace mqtt::ui
