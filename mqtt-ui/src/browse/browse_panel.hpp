#pragma once
// The Browse panel of an MQTT connection: the topic filter, the topic tree and its caption.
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

// Draws the Browse panel of a saved connection; nothing for an unknown one.
void draw_browse_panel(MqttModule& mod, korv::DrawArea, std::string_view connection, korv::ShellCtx& ctx);

}  // namespace mqtt::ui
