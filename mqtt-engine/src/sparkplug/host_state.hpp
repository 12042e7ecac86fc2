#pragma once
// Reading and applying the STATE message of a primary host.
#include <expected>
#include <string>

#include "mqtt/engine/sparkplug.hpp"

namespace mqtt::engine {

// The payload's "online" and "timestamp", or the sentence saying why it is no STATE.
std::expected<PrimaryHostState, std::string> read_state_payload(ByteView payload);
SparkplugMessageInfo apply_state_message(SparkplugHostView& view, const std::string& host, ByteView payload, std::uint64_t now_ms);

}  // namespace mqtt::engine
