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

namespace mqtt::ui {

class MqttModule;

// None for a tag on a connection without a session (the shell says it is not connected).
std::optional<korv::TagValue> tag_reading(const MqttModule& mod, const korv::Tag& tag, const korv::ShellCtx& ctx);

}  // namespace mqtt::ui
