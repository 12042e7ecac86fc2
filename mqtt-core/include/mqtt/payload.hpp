#pragma once
// PUBLISH payloads: one-line preview, dissector rows (Sparkplug B on Sparkplug topics), JSON
// sniffing and the hex-text reader of sample packets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/types.hpp"

namespace mqtt {

// `max_chars` is at least 32.
std::string payload_preview(ByteView payload, std::optional<std::string_view> topic, std::size_t max_chars);
// Rows describing the payload; offsets start at `start` (the payload's offset in the packet).
Fields payload_fields(ByteView payload, std::size_t start, std::optional<std::string_view> topic, bool retain);
bool looks_like_json(ByteView bytes);
std::optional<Bytes> parse_hex_payload(std::string_view text);

}  // namespace mqtt
