#pragma once
// Decoding one MQTT control packet, with every rule its bytes can break.
#include <cstdint>
#include <expected>
#include <string>

#include "mqtt/packet.hpp"

namespace mqtt {

// The bytes start at the packet's first byte and may run past it (counted in `trailing`).
std::expected<DecodedPacket, PacketDecodeError> decode_packet(ByteView bytes, const DecodeOptions& options);
// For a capture of unknown protocol level: always with rows, no topic hint.
std::expected<DecodedPacket, PacketDecodeError> decode_packet_any_level(ByteView bytes);

// "QoS {q}" in 3.1.1; "0x{byte} · QoS {q} · no local {n} · retain as published {r} · retain handling {h}" in 5.0.
std::string subscription_options_text(std::uint8_t byte, MqttVersion version);

}  // namespace mqtt
