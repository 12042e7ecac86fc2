#pragma once
// Reading profiles from JSON values with the stored keys, defaults and refusals, in the object
// form or as an array of the values in key order.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "korv/json/tree.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// The nesting the connections file may have: the 128th level is refused.
inline constexpr std::size_t connections_max_depth = 127;

// One profile from a value of a JSON text; faults keep their position in that text.
korv::json::Result<MqttProfile> read_profile(const korv::json::Value& value);
// The profile objects of an array, failing at the first element that does not read.
korv::json::Result<std::vector<MqttProfile>> read_profile_list_json(const korv::json::Value& value);

// One profile from a parsed value; the message of the first refusal. The in-memory members are empty.
std::expected<MqttProfile, std::string> parse_connection_profile(const nlohmann::json& value);
std::expected<MqttProfile, std::string> parse_connection_profile(const korv::json::Value& value);

}  // namespace mqtt::ui
