#pragma once
// CONNECT decoding: the packet that declares its own protocol level.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "mqtt/reader.hpp"

namespace mqtt {

// The value of a CONNECT's Password row: the same for every password, so that the row tells
// nothing of it, not even its length (the row's byte range still marks where it stands).
inline constexpr std::string_view hidden_password_text = "(hidden)";

// Decodes the CONNECT body; the reader stands after the fixed header.
Decoded<std::pair<Connect, MqttVersion>> decode_connect(PacketReader& reader);
// "4 (MQTT 3.1.1)", "5 (MQTT 5.0)", "3 (MQTT 3.1)", "{n} (unknown)".
std::string protocol_level_text(std::uint8_t level);
// "0x{byte} · user {u} · password {p} · will retain {r} · will QoS {q} · will {w} · clean start {c}"
std::string connect_flags_text(std::uint8_t flags, MqttVersion version);

}  // namespace mqtt
