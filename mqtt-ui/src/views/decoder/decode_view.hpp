#pragma once
// The frame decoder's view of one frame in an MQTT format: the summary line, the notes and
// error band, the "Bytes" panel with the selected field, and the field table.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mqtt::ui {

// `selection` is the front end's, kept between frames.
void mqtt_decode_view(std::string_view format, std::span<const std::uint8_t> bytes, std::optional<std::size_t>& selection);

}  // namespace mqtt::ui
