#pragma once
// The value of one MQTT 5.0 property in a CONNECT's or CONNACK's property list, if sent.
#include <cstdint>
#include <optional>
#include <string>

#include "mqtt/properties.hpp"

namespace mqtt::ui {

// The first property of that kind: its integer, or its text.
std::optional<std::uint32_t> sent_number(const mqtt::Properties& props, mqtt::PropertyKind kind);
std::optional<std::string> sent_text(const mqtt::Properties& props, mqtt::PropertyKind kind);

}  // namespace mqtt::ui
