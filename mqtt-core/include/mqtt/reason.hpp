#pragma once
// Names of MQTT reason codes and return codes, by packet type and version.
#include <cstdint>
#include <string>
#include <string_view>

#include "mqtt/types.hpp"

namespace mqtt {

// A static text; a code outside the tables is "reserved". Allocates nothing.
std::string_view reason_code_name(std::uint8_t code, std::uint8_t packet_type, MqttVersion version);
// "0x{code} {name}"
std::string reason_code_text(std::uint8_t code, std::uint8_t packet_type, MqttVersion version);

}  // namespace mqtt
