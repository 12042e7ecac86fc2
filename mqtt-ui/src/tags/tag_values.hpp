#pragma once
// Live values of project tags on MQTT topics, from what the engine has received.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "mqtt/engine/shared.hpp"

namespace mqtt::ui {

// The tag's value from the engine's model at `now_ms`; none for a tag on a connection without a
// session (the shell says it is not connected).
std::optional<korv::TagValue> tag_reading(const mqtt::engine::MqttSharedModel& model, const korv::Tag& tag,
                                          std::int64_t now_ms);

}  // namespace mqtt::ui
