#pragma once
// A profile's JSON object: every stored key in its written order, absent values as null.
#include <nlohmann/json.hpp>

#include "store/profile.hpp"

namespace mqtt::ui {

// The 23 keys in the file's order; nested objects in theirs. The in-memory overrides are left out.
nlohmann::ordered_json profile_json(const MqttProfile& profile);

}  // namespace mqtt::ui
