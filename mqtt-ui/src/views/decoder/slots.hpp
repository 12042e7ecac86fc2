#pragma once
// The MQTT share of the frame decoder the shell asks for: the detection of a packet or a Sparkplug B
// payload, and the decoded view.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"

namespace mqtt::ui {

// The format of bytes holding one whole MQTT packet or a Sparkplug B payload with metrics.
std::optional<korv::FrameDetection> detect_mqtt_frame(std::span<const std::uint8_t> bytes);
// Draws the bytes decoded in `format`, keeping the selected field between frames.
void draw_decoded_view(std::optional<std::size_t>& selection, korv::DrawArea, std::string_view format,
                       std::span<const std::uint8_t> bytes, korv::ShellCtx&);

}  // namespace mqtt::ui
