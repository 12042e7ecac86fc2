#pragma once
// Small queries over a decoded MQTT 5.0 property list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/properties.hpp"

namespace mqtt {

std::optional<std::string> reason_string_property(const Properties& props);
std::optional<std::string> assigned_client_id_property(const Properties& props);
std::vector<std::uint32_t> subscription_identifiers(const Properties& props);

}  // namespace mqtt
